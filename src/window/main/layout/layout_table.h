/*
 * Describes the window as one constant table, kControls, from which the layout builder makes its
 * widgets. The builder walks the rows in order to create and place each control, then goes over
 * them again for stacking, Tab order and the captions' buddies. Rows refer to each other and to
 * the handlers' list by name or number, which the type system does not check. The constexpr
 * functions and static_asserts here therefore compare the table with itself and with the core
 * lists, so that a slip in the Tab order, the control list or the lengths stops the build.
 */
#pragma once

#include "core/rules/bar_readings.h"
#include "core/rules/lengths.h"
#include "core/rules/plot_geometry.h"
#include "core/runtime/control.h"
#include "window/widgets/scale_marks.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

// The window's layout as data: every control in the window's own order, which is also its
// stacking order (an earlier control lies above a later one it overlaps). Places and sizes are
// twips of the client area.
namespace layout {

// The restored client area, and the area the layout needs.
inline constexpr int kRestoredWidth = 4680;
inline constexpr int kRestoredHeight = 3195;
// The builder sizes the drawing surface from this and the height below. It is the right edge of
// Label9, 13560 + 1815 = 15375, so a control that reaches further right needs it raised.
inline constexpr int kLayoutWidth = 15375;
// The bottom edge of Picture1, 9600 + 1335 = 10935.
inline constexpr int kLayoutHeight = 10935;

// The kind decides which widget the builder creates, which fields of the row it reads, and the
// layer the control lies in: labels and both shapes go below all the other widgets, whatever their
// place in the table.
enum class Kind {
    CheckBox,
    VScrollBar,
    HScrollBar,
    // Not a widget: the builder makes a RunTimer from the interval and leaves it out of placing,
    // stacking and Tab order.
    Timer,
    PictureBox,
    CommandButton,
    ComboBox,
    // Both shapes become the same widget with a different outline, and keep their box in twips
    // instead of taking a pixel rectangle.
    RectangleShape,
    CircleShape,
    Label,
};

struct FontStyle {
    // A double because sizes such as 8.25 are fractional; the builder hands it to setPointSizeF
    // unrounded.
    double points;
    bool bold;
};

// Read for scroll bars; the other rows leave it at zeros.
struct Range {
    // Also the value a new bar starts from, as the builder sets it right after the range.
    int minimum;
    int maximum;
    int smallStep;
    int largeStep;
};

using Reading = ::BarReading;
using TickAnchor = ::TickAnchor;

// The rows of kControls are written with designated initializers, which C++ accepts only in the
// order of declaration. Moving a member here breaks the rows that name it out of order, while a
// new member with a default value leaves them valid.
struct ControlEntry {
    Kind kind;
    // The key of the builder's map and the widget's object name. It must be unique, since the map
    // keeps the first object put under a name and ignores later ones. The map's keys are views of
    // this text, so it has to be a literal or other lasting storage.
    std::string_view name;
    std::string_view caption{};
    int left = 0;
    int top = 0;
    // Replaced, like the height, by the widget's size hint when fitsText is set; the left and top
    // still hold.
    int width = 0;
    int height = 0;
    std::optional<FontStyle> font{};  // the window's default font when empty
    // A shape without one is filled with colour 0.
    std::optional<terna::Colour> colour{};  // a label's blue text or a shape's fill
    // It also turns word wrap off. The size is taken once, from the caption at creation, and then
    // fixed, so a longer text set later does not widen the label.
    bool fitsText = false;         // the label takes the size of its caption on one line
    bool valueBox = false;         // a value the program writes, set apart by a frame
    Range range{};
    int interval = 0;              // a timer's, in milliseconds
    // A view, not a copy: the array behind it must last as long as the table, as kComboItems does.
    std::span<const std::string_view> items{};
    // When not empty, the label is made as a TickLabel, which receives these anchors along with
    // the caption.
    std::span<const TickAnchor> ticks{};
    // What assistive technology reads: a name for controls without a caption of their own, and
    // what a value box shows.
    std::string_view accessibleName{};
    std::string_view description{};
    int tabIndex = 0;              // the place in the Tab order from 1; 0 when Tab passes it by
    // Must be the name of another row. The builder looks it up after every control exists, so the
    // named row may come later, and throws if the name is unknown, the row holding it is not a
    // label, or the target is not a widget, such as a timer.
    std::string_view buddy{};      // the control a caption names, for whoever reads the window out
    Reading reading{};             // a bar's value in the units its caption shows
};

inline constexpr FontStyle kBold975{9.75, true};
inline constexpr FontStyle kBold12{12, true};
inline constexpr FontStyle kBold135{13.5, true};
inline constexpr FontStyle kBold1425{14.25, true};
inline constexpr FontStyle kBold18{18, true};
// A small regular sans-serif dialog font for the controls without one of their own.
inline constexpr FontStyle kDefaultFont{8.25, false};

// Combo1's list, as the form has it: the program's lengths but the last, which is typed.
inline constexpr std::array<std::string_view, 6> kComboItems{"100", "200", "400", "800", "1600", "3200"};
// Runs at compile time, so changing the lengths without the list stops the build.
static_assert([] {
    for (std::size_t i = 0; i < kComboItems.size(); ++i) {
        if (kComboItems[i] != terna::LengthText(terna::kLengths[i]).view())
            return false;
    }
    // Six items against seven lengths: the loop has matched the first six, and this makes sure
    // that exactly one is left over.
    return kComboItems.size() + 1 == terna::kLengths.size();
}(), "Combo1 lists the program's lengths, in their order, but the last");
// The scale captions' numbers stand at the plot's grid lines and at the 348° marker.
inline constexpr std::array<TickAnchor, 3> kSiNiTicks{
    {{"-24", terna::plot::kLeft}, {"0", terna::plot::kZeroDbX}, {"+24", terna::plot::kRight}}};
// Shares its left, zero and right positions with kSiNiTicks, so 336° stands below -24 on the same
// grid line; the 348° marker is the one added.
inline constexpr std::array<TickAnchor, 4> kBearingTicks{{{"336°", terna::plot::kLeft},
                                                          {"348°", terna::plot::kNoiseMarkX},
                                                          {"0", terna::plot::kZeroDbX},
                                                          {"+24", terna::plot::kRight}}};

// The order of the rows matters. The builder raises them from last to first, so within a layer the
// earlier row ends on top: Label22 comes before Label10(1), whose strip its box overlaps. The
// count must change with the rows: too many do not compile, while a missing one would leave an
// extra entry with no name and the first kind, CheckBox.
inline constexpr std::array<ControlEntry, 39> kControls{{
    {.kind = Kind::CheckBox, .name = "Check1", .caption = "Avvio/Pausa", .left = 4440, .top = 5160, .width = 1935, .height = 375, .font = kBold12, .tabIndex = 8},
    {.kind = Kind::VScrollBar, .name = "VScroll1", .left = 960, .top = 4800, .width = 495, .height = 2655, .range = {0, terna::kBarSteps, 1, 1}, .accessibleName = "Soglia", .tabIndex = 7, .reading = {.divisor = terna::kBarSteps}},
    {.kind = Kind::HScrollBar, .name = "HScroll1", .left = 11400, .top = 6480, .width = 1335, .height = 375, .range = {0, terna::kSiNiBarEnd, 1, 1}, .accessibleName = "Si/Ni (db)", .tabIndex = 6, .reading = {.offset = terna::kDbAtBarStart, .sign = -1, .unit = " dB"}},
    {.kind = Kind::Timer, .name = "Timer1", .left = 0, .top = 0, .width = 0, .height = 0, .interval = 1},
    {.kind = Kind::PictureBox, .name = "Picture1", .left = 7320, .top = 9600, .width = 5175, .height = 1335, .accessibleName = "Crt = (2/π) ArcSen [1 / (1 + (Ni/Si)²)]", .tabIndex = 5},
    {.kind = Kind::CommandButton, .name = "Command3", .caption = "Reset", .left = 12600, .top = 2880, .width = 1215, .height = 495, .tabIndex = 4},
    {.kind = Kind::ComboBox, .name = "Combo1", .caption = "100", .left = 6840, .top = 5760, .width = 855, .height = 315, .items = kComboItems, .accessibleName = "Beta", .tabIndex = 3},
    {.kind = Kind::CommandButton, .name = "Command2", .caption = "Crsp = f(Si/Ni)", .left = 13680, .top = 2040, .width = 1215, .height = 495, .tabIndex = 2},
    {.kind = Kind::CommandButton, .name = "Command1", .caption = "Crt = f(Si/Ni)", .left = 11280, .top = 2040, .width = 1215, .height = 495, .tabIndex = 1},
    {.kind = Kind::RectangleShape, .name = "Shape5", .left = terna::plot::kSignalBarLeft, .top = 860, .width = terna::plot::kSignalBarWidth, .height = 2850, .colour = terna::plot::kSignalColour, .accessibleName = "uscita correlatore del fascio 18°"},
    {.kind = Kind::Label, .name = "Label25", .caption = "X 20000", .left = 5640, .top = 6360, .width = 600, .height = 195, .fitsText = true},
    {.kind = Kind::Label, .name = "Label24", .caption = "uscita correlatore del fascio  18° (segnale + disturbo)", .left = 8520, .top = 4320, .width = 3855, .height = 375},
    {.kind = Kind::RectangleShape, .name = "Shape4", .left = 8160, .top = 4200, .width = 105, .height = 375, .colour = terna::plot::kSignalColour, .accessibleName = "legenda del fascio 18°"},
    {.kind = Kind::Label, .name = "Label23", .caption = "uscita correlatore del fascio 348° (solo disturbo) ", .left = 8520, .top = 3720, .width = 3735, .height = 375},
    {.kind = Kind::CircleShape, .name = "Shape2", .left = 8160, .top = 3720, .width = 105, .height = 255, .colour = terna::plot::kNoiseColour, .accessibleName = "legenda del fascio 348°"},
    {.kind = Kind::Label, .name = "Label22", .caption = "(Si/Ni) dB", .left = 1320, .top = 240, .width = 1155, .height = 300, .font = kBold12, .colour = terna::kBlue, .fitsText = true},
    {.kind = Kind::Label, .name = "Label10(1)", .caption = "                                        -24                           0                          +24", .left = 240, .top = 240, .width = 6390, .height = 240, .font = kBold975, .colour = terna::kBlue, .fitsText = true, .ticks = kSiNiTicks},
    {.kind = Kind::Label, .name = "Label21", .caption = "-", .left = 12480, .top = 6840, .width = 495, .height = 255, .font = kBold135},
    {.kind = Kind::Label, .name = "Label20", .caption = "+", .left = 11400, .top = 6840, .width = 255, .height = 255, .font = kBold135},
    {.kind = Kind::Label, .name = "Label19", .caption = "1", .left = 600, .top = 7200, .width = 165, .height = 300, .font = kBold12, .fitsText = true},
    {.kind = Kind::Label, .name = "Label7", .caption = "0", .left = 600, .top = 4920, .width = 165, .height = 300, .font = kBold12, .fitsText = true},
    {.kind = Kind::Label, .name = "Label18", .caption = "0", .left = 1680, .top = 4920, .width = 855, .height = 375, .font = kBold12, .valueBox = true, .description = "Soglia"},
    {.kind = Kind::Label, .name = "Label17", .caption = "Soglia", .left = 840, .top = 4320, .width = 765, .height = 300, .font = kBold12, .fitsText = true, .buddy = "VScroll1"},
    {.kind = Kind::Label, .name = "Label16", .caption = "n° conteggi", .left = 4440, .top = 5760, .width = 1365, .height = 300, .font = kBold12, .fitsText = true},
    {.kind = Kind::Label, .name = "Label15", .caption = "P(D) %", .left = 5160, .top = 6960, .width = 1095, .height = 255, .font = kBold12},
    {.kind = Kind::Label, .name = "Label14", .caption = "P(FA) %", .left = 3840, .top = 6960, .width = 1005, .height = 300, .font = kBold12, .fitsText = true},
    {.kind = Kind::Label, .name = "Label13", .left = 5160, .top = 7320, .width = 825, .height = 360, .font = kBold135, .valueBox = true, .description = "P(D) %"},
    {.kind = Kind::Label, .name = "Label12", .left = 4440, .top = 6240, .width = 975, .height = 375, .font = kBold135, .valueBox = true, .description = "n° conteggi"},
    {.kind = Kind::Label, .name = "Label11", .left = 3840, .top = 7320, .width = 825, .height = 360, .font = kBold135, .valueBox = true, .description = "P(FA) %"},
    {.kind = Kind::Label, .name = "Label5", .caption = "α °", .left = 6840, .top = 3480, .width = 435, .height = 345, .font = kBold1425, .fitsText = true, .accessibleName = "alfa °"},
    {.kind = Kind::Label, .name = "Label10(0)", .caption = "                                            336°       348°          0                          +24", .left = 0, .top = 3720, .width = 6585, .height = 240, .font = kBold975, .fitsText = true, .ticks = kBearingTicks},
    {.kind = Kind::CircleShape, .name = "Shape3", .left = terna::plot::kNoiseCircleLeft, .top = 3270, .width = terna::plot::kNoiseCircleWidth, .height = 135, .colour = terna::plot::kNoiseColour, .accessibleName = "uscita correlatore del fascio 348°"},
    {.kind = Kind::Label, .name = "Label3", .caption = "18", .left = 12840, .top = 6480, .width = 495, .height = 375, .font = kBold135, .valueBox = true, .description = "Si/Ni (db)"},
    {.kind = Kind::Label, .name = "Label9", .caption = "Funzione sperimentale", .left = 13560, .top = 1560, .width = 1815, .height = 375, .colour = terna::kBlue},
    {.kind = Kind::Label, .name = "Label8", .caption = "Funzione calcolata", .left = 11280, .top = 1560, .width = 1455, .height = 375, .colour = terna::kBlue},
    {.kind = Kind::Label, .name = "Label6", .caption = "Beta", .left = 6960, .top = 5280, .width = 615, .height = 255, .font = kBold975, .buddy = "Combo1"},
    {.kind = Kind::Label, .name = "Label4", .caption = "+1   C = f (Si/Ni)", .left = 6720, .top = 360, .width = 1920, .height = 300, .font = kBold12, .fitsText = true},
    {.kind = Kind::Label, .name = "Label2", .caption = "Si/Ni (db)", .left = 11520, .top = 6000, .width = 1095, .height = 375, .font = kBold12, .fitsText = true, .buddy = "HScroll1"},
    {.kind = Kind::Label, .name = "Label1", .caption = "SIMULATORE DINAMICO  DELLA TERNA  Si/Ni ; P(FA) ;  P(D)  ", .left = 2880, .top = 8640, .width = 11175, .height = 495, .font = kBold18, .colour = terna::kBlue, .fitsText = true},
}};

// Tab visits each of its places once, from 1 up without a gap.
constexpr bool tabOrderIsWhole()
{
    // Rows at 0 are passed over, so this is the number of controls that Tab should reach.
    int places = 0;
    for (const ControlEntry &control : kControls)
        places += control.tabIndex > 0;
    // With as many places as holders, one holder for each number from 1 up rules out gaps and
    // duplicates together. Indices 1, 2, 4 give three places and nobody at 3; 1, 1, 2 give two
    // holders at 1. A duplicate would matter in the builder, whose map keeps one widget for each
    // index and would leave the other out of the chain.
    for (int place = 1; place <= places; ++place) {
        int holders = 0;
        for (const ControlEntry &control : kControls)
            holders += control.tabIndex == place;
        if (holders != 1)
            return false;
    }
    return true;
}
static_assert(tabOrderIsWhole());

// The kind of control the code's list (core/runtime/control.h) says a layout kind is.
constexpr terna::ControlKind controlKind(Kind kind)
{
    // Both orientations become ScrollBar and both outlines become Shape, because the handlers'
    // list does not tell them apart. A new Kind needs its own case, or it falls through to the
    // return below and counts as a Label.
    switch (kind) {
    case Kind::CheckBox: return terna::ControlKind::CheckBox;
    case Kind::VScrollBar:
    case Kind::HScrollBar: return terna::ControlKind::ScrollBar;
    case Kind::Timer: return terna::ControlKind::Timer;
    case Kind::PictureBox: return terna::ControlKind::Picture;
    case Kind::CommandButton: return terna::ControlKind::Button;
    case Kind::ComboBox: return terna::ControlKind::ComboBox;
    case Kind::RectangleShape:
    case Kind::CircleShape: return terna::ControlKind::Shape;
    case Kind::Label: return terna::ControlKind::Label;
    }
    return terna::ControlKind::Label;
}

// Every control the code names has one row of its name and kind.
constexpr bool holdsEveryListedControl()
{
    // Works from the handlers' list to the table, so rows that the list does not name, such as
    // plain captions, are allowed.
    for (const terna::ControlInfo &listed : terna::kControlList) {
        int rows = 0;
        // Name and kind must match in the same row: a listed control whose row has another kind
        // counts as 0 and fails here, at compile time, before FormControls::from could throw for
        // it at start-up.
        for (const ControlEntry &control : kControls)
            rows += control.name == listed.name && controlKind(control.kind) == listed.kind;
        if (rows != 1)
            return false;
    }
    return true;
}
static_assert(holdsEveryListedControl());

// The reference is to a row of kControls itself, which lasts as long as the program, so a caller
// may keep it. An unknown name throws.
const ControlEntry &entry(std::string_view name);

} // namespace layout
