#include <gtest/gtest.h>

#include <string>

#include "support/GameFixture.h"

namespace qi::test {
namespace {

// The game started with its files in a stand-in for a Documents folder that could not be used.
class DocumentsNotice : public GameFixture {
 public:
  static constexpr const char* kNotice =
      "Windows names D:\\Docs as your Documents folder, but it is not there and cannot be made. "
      "Your settings and high scores are kept in C:\\Local\\QuorpleInvader\\ instead.";

  void SetUp() override {}  // each test starts the game itself

  // Starts the game anew, the copy before closing as the window does.
  void StartWith(const std::string& notice) {
    if (Form) Form->FormDestroy(Form->Root.get());
    Form = std::make_unique<TGameForm>(
        TGameEnvironment{Scheduler, Random, Platform, Music, Waves, Docs.Folder(), Data.Folder(), notice});
    Form->FormCreate();
  }
};

TEST_F(DocumentsNotice, IsSaidOnScreenTheFirstTimeAndNotAgain) {
  StartWith(kNotice);
  ASSERT_EQ(Dialogs().OpenCount(), 1);
  EXPECT_EQ(Dialogs().TopText(), kNotice);
  Dialogs().Answer(mrOk);
  EXPECT_EQ(Form->CurrentStage, stMainMenu);

  // Closing writes the settings into the stand-in folder: the player has been told where.
  StartWith(kNotice);
  EXPECT_FALSE(Dialogs().IsOpen()) << Dialogs().TopText();
}

TEST_F(DocumentsNotice, NothingIsSaidWhereTheDocumentsFolderIsUsed) {
  StartWith("");
  EXPECT_FALSE(Dialogs().IsOpen()) << Dialogs().TopText();
}

}  // namespace
}  // namespace qi::test
