#pragma once

class Form1;

// A campaign of the third window is never lost without a question: closing the main window
// (Alt+F4, the window manager's close) or "Esci" while one runs asks whether to stop it, and
// offers to save what it measured (CurvesWindow::confirmStop).

// Whether the program may end now: no campaign runs, or the user stopped it (and saved what it
// had when asked to); false when the user goes on with it.
bool mayEndCampaigns(Form1 &form);

// Asks before the main window closes, and keeps it open when the user goes on.
void installCampaignGuard(Form1 &form);
