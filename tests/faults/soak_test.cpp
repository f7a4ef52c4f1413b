// A bounded soak of the whole program under random keystrokes; the long one
// is scripts/soak.sh.
#include <iostream>

#include <gtest/gtest.h>

#include "soak_session.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

TEST(Soak, RandomKeystrokesAcrossEveryWorkflowLoseNothing) {
  testing::TempFolder folder;
  testing::SoakSession session(folder.path(), 20261222);
  testing::SoakFigures figures;
  for (int run = 0; run < 8; ++run) session.run(1500, run % 2 == 1, figures);

  for (const std::string& failure : figures.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(figures.notes_lost, 0);
  // The soak must have reached the store, not just wandered in the menus.
  EXPECT_GT(figures.checks, 0);
  EXPECT_GT(figures.notes_at_end, 0);
  std::cout << "[ figures  ] " << figures.keystrokes << " keystrokes in " << figures.runs
            << " runs (" << figures.cut_off << " cut off, " << figures.quit << " QUITs, "
            << figures.ran_out << " ran out, " << figures.numbered_errors << " numbered errors), "
            << figures.checks << " invariant checks, " << figures.shell_requests
            << " shell requests not run, " << figures.notes_at_end << " notes at the end, "
            << figures.export_files << " export files, " << figures.notes_lost << " lost\n";
}

}  // namespace
}  // namespace quill
