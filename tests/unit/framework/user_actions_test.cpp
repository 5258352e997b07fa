#include "framework/gtk/user_actions.h"

#include <gtest/gtest.h>

#include "framework/gtk/launch_text.h"

namespace kelvaro::framework::gtk {
namespace {

using T = NavigationTrigger;
constexpr Micros kSecond = 1'000'000;

TEST(IsChosen, TheSameAddressOrTheSameFormWithItsFields) {
  struct Case {
    const char* chosen;
    const char* url;
    RequestKind kind;
    bool is;
  };
  const Case cases[] = {
      {"mailto:top@example.org", "mailto:top@example.org", RequestKind::Plain, true},
      {"mailto:top@example.org", "mailto:top@example.org?body=x", RequestKind::Plain, false},
      {"mailto:top@example.org", "mailto:evil@example.org", RequestKind::Plain, false},
      {"", "", RequestKind::Plain, false},
      {"https://ad.example/go", "https://ad.example/go#x", RequestKind::Plain, false},
      // A form sends its fields in the query: mail forms replace it, web forms add one.
      {"mailto:form@example.org", "mailto:form@example.org?subject=hi+there",
       RequestKind::FormSubmission, true},
      {"mailto:form@example.org?subject=old", "mailto:form@example.org?body=new",
       RequestKind::FormSubmission, true},
      {"https://kelvaro.com/search", "https://kelvaro.com/search?q=a#r",
       RequestKind::FormSubmission, true},
      {"mailto:form@example.org", "mailto:other@example.org?subject=x", RequestKind::FormSubmission,
       false},
      {"", "mailto:form@example.org", RequestKind::FormSubmission, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_chosen(c.chosen, c.url, c.kind), c.is) << c.url;
}

TEST(UserActions, ARequestIsTheUsersChoiceTheUsersActionOrNothing) {
  UserActions actions;
  EXPECT_EQ(actions.attribute(0, "mailto:a@b.c", RequestKind::Plain).trigger, T::Unattributed);

  actions.start(10 * kSecond, "mailto:top@example.org");
  const auto choice = actions.attribute(11 * kSecond, "mailto:top@example.org", RequestKind::Plain);
  const auto other = actions.attribute(11 * kSecond, "mailto:frame@example.org",
                                       RequestKind::Plain);
  EXPECT_EQ(choice.trigger, T::UserChoice);
  EXPECT_EQ(other.trigger, T::UserAction);
  EXPECT_EQ(other.action, choice.action);
  EXPECT_NE(choice.action, 0u);
  // A few seconds on, nothing counts as the user's any more.
  EXPECT_EQ(actions.attribute(10 * kSecond + kActionSpan, "x:y", RequestKind::Plain).trigger,
            T::UserAction);
  EXPECT_EQ(
      actions
          .attribute(10 * kSecond + kActionSpan + 1, "mailto:top@example.org", RequestKind::Plain)
          .trigger,
      T::Unattributed);
  EXPECT_FALSE(actions.spend(10 * kSecond + kActionSpan + 1, choice.action));

  // A new document starts with none.
  actions.start(20 * kSecond, "");
  actions.forget();
  EXPECT_EQ(actions.attribute(20 * kSecond, "x:y", RequestKind::Plain).trigger, T::Unattributed);
}

TEST(UserActions, AnActionIsSpentOnceAndOnlyByItsOwnMark) {
  UserActions actions;
  actions.start(0, "mailto:top@example.org");
  const auto first = actions.attribute(0, "mailto:top@example.org", RequestKind::Plain);
  EXPECT_FALSE(actions.spend(0, first.action + 1));
  EXPECT_FALSE(actions.spend(0, 0));
  EXPECT_TRUE(actions.spend(0, first.action));
  EXPECT_FALSE(actions.spend(0, first.action));
  // Every later request of that action, the chosen address too, is no one's.
  EXPECT_EQ(actions.attribute(1, "mailto:top@example.org", RequestKind::Plain).trigger,
            T::Unattributed);
  // The next press is a new action with a new mark; the old mark spends nothing.
  actions.start(2, "");
  const auto next = actions.attribute(2, "tel:1", RequestKind::Plain);
  EXPECT_EQ(next.trigger, T::UserAction);
  EXPECT_NE(next.action, first.action);
  EXPECT_FALSE(actions.spend(2, first.action));
}

TEST(UserActions, TheClickThatEndsAPressNamesItsChoiceButNeverRenewsASpentAction) {
  UserActions actions;
  actions.start(0, "");
  actions.complete(kSecond, "https://ad.example/go");
  const auto click = actions.attribute(kSecond, "https://ad.example/go", RequestKind::Plain);
  EXPECT_EQ(click.trigger, T::UserChoice);

  // A frame's handler spent the press before its click: the click's own link opens nothing more.
  actions.start(2 * kSecond, "");
  const auto press = actions.attribute(2 * kSecond, "mailto:blur@example.org", RequestKind::Plain);
  ASSERT_TRUE(actions.spend(2 * kSecond, press.action));
  actions.complete(2 * kSecond, "mailto:top@example.org");
  EXPECT_EQ(actions.attribute(2 * kSecond, "mailto:top@example.org", RequestKind::Plain).trigger,
            T::Unattributed);

  // A click long after any press (assistive technology) is an action of its own.
  actions.complete(20 * kSecond, "mailto:top@example.org");
  EXPECT_EQ(actions.attribute(20 * kSecond, "mailto:top@example.org", RequestKind::Plain).trigger,
            T::UserChoice);
}

TEST(OpenQuestion, NamesTheProgramAndIsolatesTheWholeAddress) {
  EXPECT_EQ(open_question(program_for("mailto", "Thunder"), "mailto:info@example.org?subject=a"),
            "این صفحه می\u200cخواهد برنامهٔ ایمیل را برای \u2066mailto:info@example.org?subject=a"
            "\u2069 باز کند.");
  EXPECT_EQ(program_for("tel", "Calls"), "برنامهٔ تلفن");
  EXPECT_EQ(program_for("https", "Web"), "مرورگر");
  EXPECT_EQ(program_for("http", "Web"), "مرورگر");
  EXPECT_EQ(program_for("x-evil", "Test handler"), "برنامهٔ \u2068Test handler\u2069");
}

}  // namespace
}  // namespace kelvaro::framework::gtk
