// The form's state as the core keeps it: what a decision reads back is what a control would hold,
// and the front end is only told of changes the core made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window.h"
#include "form/form_state.h"

namespace romlift::test {
namespace {

struct PositionCase {
  const char* name;
  int minimum;
  int maximum;
  int asked;
  int kept;
};

class ProgressPosition : public ::testing::TestWithParam<PositionCase> {};

// The long wait creeps the bar until it reads the maximum back, so the kept position must be the
// one a progress bar would hold; the front end still gets what was asked, as the control does.
TEST_P(ProgressPosition, StaysInsideTheRange) {
  const PositionCase& c = GetParam();
  FakeWindow window;
  FormState form(window);
  form.setProgressRange(c.minimum, c.maximum);
  window.clearCalls();
  form.setProgressPosition(c.asked);
  EXPECT_EQ(form.content().progressPosition, c.kept);
  EXPECT_EQ(window.callsOf("setProgressPosition"),
            (std::vector<std::string>{std::to_string(c.asked)}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressPosition,
                         ::testing::Values(PositionCase{"inside", 0, 90, 45, 45},
                                           PositionCase{"atTheMaximum", 0, 90, 90, 90},
                                           PositionCase{"pastTheMaximum", 0, 90, 91, 90},
                                           PositionCase{"belowTheMinimum", 5, 7, 2, 5},
                                           PositionCase{"emptyRange", 5, 5, 9, 5},
                                           PositionCase{"reversedRange", 7, 5, 9, 7}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ProgressRange, ANarrowerRangePullsThePositionIntoIt) {
  FakeWindow window;
  FormState form(window);
  form.setProgressPosition(80);
  form.setProgressRange(0, 50);
  EXPECT_EQ(form.content().progressPosition, 50);
}

TEST(DriveSelection, AnIndexOutsideTheListSelectsNothing) {
  FakeWindow window;
  FormState form(window);
  form.addDriveItem("first");
  form.addDriveItem("second");
  form.selectDriveItem(1);
  EXPECT_EQ(form.content().selectedDriveItem, 1);
  form.selectDriveItem(2);
  EXPECT_EQ(form.content().selectedDriveItem, -1);
  form.setDriveItem(2, "third");
  EXPECT_EQ(form.content().driveItems, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(window.callsOf("setDriveItem"), std::vector<std::string>{});
}

TEST(DriveSelection, TheUsersChoiceIsKeptWithoutTellingTheFrontEndAgain) {
  FakeWindow window;
  FormState form(window);
  form.addDriveItem("first");
  form.addDriveItem("second");
  window.clearCalls();
  form.driveItemChosen(1);
  EXPECT_EQ(form.content().selectedDriveItem, 1);
  EXPECT_TRUE(window.calls().empty());
}

TEST(CreateForm, StartsEveryRunFromTheLoadedState) {
  FakeWindow window;
  FormState form(window);
  form.addDriveItem("drive");
  form.selectDriveItem(0);
  form.setUpdateText("1.02");
  form.setUpdateButtonEnabled(true);
  form.setControlPanelVisible(true);
  form.setProgressRange(0, 10);
  form.setProgressPosition(10);
  form.setTimerEnabled(FormTimer::timer3, false);
  form.createForm();
  EXPECT_TRUE(window.formCreated);
  EXPECT_TRUE(form.content().driveItems.empty());
  EXPECT_EQ(form.content().selectedDriveItem, -1);
  EXPECT_EQ(form.content().updateText, "");
  EXPECT_FALSE(form.content().updateButtonEnabled);
  EXPECT_FALSE(form.content().controlPanelVisible);
  EXPECT_EQ(form.content().panelText, kLoadedPanelText);
  EXPECT_EQ(form.content().progressMaximum, 100);
  EXPECT_EQ(form.content().progressPosition, 0);
  EXPECT_TRUE(form.content().timerEnabled(FormTimer::timer3));
}

}  // namespace
}  // namespace romlift::test
