/*
 * Moves the HScroll1 bar on a recording form and compares the whole list of operations with three
 * expected ones, so that a missing step, a wrong text or a stray drawing call fails.
 */
#include "core/handlers/si_ni_control.h"
#include "support/op_log.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace terna;

namespace {

struct SiNiCase {
    std::int16_t value;
    const char *caption;
};

void PrintTo(const SiNiCase &c, std::ostream *out) { *out << "bar value " << c.value; }

class SiNi : public testing::TestWithParam<SiNiCase> {};

TEST_P(SiNi, ShowsEighteenMinusTheValueAndDrawsNothing)
{
    RecordingForm form;
    form.scrollValues[Control::HScroll1] = GetParam().value;
    HScroll1_Change(form);
    const double dB = 18 - GetParam().value;
    EXPECT_TRUE(sameOps(form.ops(), {op::ScrollRead{Control::HScroll1, GetParam().value},
                                     op::NumberText{dB, GetParam().caption},
                                     op::Caption{Control::Label3, GetParam().caption}}));
}

// A reading of 36 gives 18 - 36 = -18. The case names carry the bar's value rather than the dB, as
// a minus sign is not allowed in a googletest name.
INSTANTIATE_TEST_SUITE_P(BarValues, SiNi,
                         testing::Values(SiNiCase{0, "18"}, SiNiCase{17, "1"}, SiNiCase{18, "0"},
                                         SiNiCase{36, "-18"}),
                         [](const auto &info) { return "value" + std::to_string(info.param.value); });

} // namespace
