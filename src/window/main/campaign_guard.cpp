/*
 * Filters the main window's events and refuses a close while mayEndCampaigns() says no.
 */
#include "window/main/campaign_guard.h"

#include "window/detection/curves_window.h"
#include "window/main/form1.h"

#include <QCloseEvent>

namespace {

class CloseGuard : public QObject {
public:
    explicit CloseGuard(Form1 &form) : QObject(&form), m_form(form) { form.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The question comes last in the condition, so other events never raise it.
        if (watched == &m_form && event->type() == QEvent::Close && !mayEndCampaigns(m_form)) {
            // Returning true only keeps the event from the form; ignore() is what makes Qt leave
            // the window open.
            event->ignore();
            return true;
        }
        return false;
    }

private:
    Form1 &m_form;
};

} // namespace

bool mayEndCampaigns(Form1 &form)
{
    // The third window is made on first use: without it no campaign runs.
    auto *curves = form.findChild<CurvesWindow *>(QString(), Qt::FindDirectChildrenOnly);
    return !curves || curves->confirmStop();
}

void installCampaignGuard(Form1 &form)
{
    // The form is the guard's parent and deletes it.
    new CloseGuard(form);
}
