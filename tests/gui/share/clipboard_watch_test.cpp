// The clipboard watch: a share link copied elsewhere is offered, the program's
// own copies, texts without a share link and copies while it is off are not.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <vector>

#include "gui/common/desktop_services.h"
#include "gui/share/clipboard_watch.h"
#include "gui_support.h"
#include "share_support.h"

namespace quarrow::testing {
namespace {

class ClipboardWatchTest : public ShareTest {
 protected:
  // Copies a text as another program would, then waits until the offers read
  // `offers`: every copy before it has been looked at by then, so a copy that
  // was not offered shows as missing from the list.
  bool copy_and_expect(const std::string& text, const std::vector<std::string>& offers) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    return wait_for([&] { return offers_.size() >= offers.size(); }) && offers_ == offers;
  }

  void watch(gui::ClipboardWatch& w) {
    QObject::connect(&w, &gui::ClipboardWatch::offer, [this](const QString& t) { offers_.push_back(t.toStdString()); });
  }

  std::vector<std::string> offers_;
};

TEST_F(ClipboardWatchTest, OffersShareLinksCopiedElsewhereOnly) {
  gui::ClipboardWatch w;
  watch(w);
  EXPECT_FALSE(w.enabled());
  const std::string link = share_url() + "/iabcdefg";
  const std::string folder = share_url() + "/b1234567";
  const std::string first = "链接：" + link + " 提取码：abcd";
  const std::string second = "外链:" + folder + "\r\n密码:9999";

  // Off: nothing is offered; turned on, what the clipboard holds stays unoffered.
  QGuiApplication::clipboard()->setText(QString::fromStdString(first));
  w.set_enabled(true);
  // Texts without a share link of the share host are not offered.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("随便一段文字"));
  QGuiApplication::clipboard()->setText(QString::fromStdString("https://example.com/a.zip"));
  ASSERT_TRUE(copy_and_expect(second, {second}));

  // The program's own copies are not offered, whatever link they hold.
  gui::set_clipboard_text(QString::fromStdString("链接:" + link + "\r\n密码:pw"));
  gui::set_clipboard_text(QString::fromStdString(link + "密码:pw"));
  ASSERT_TRUE(copy_and_expect(first, {second, first}));

  // One copy announced twice is offered once.
  emit QGuiApplication::clipboard()->dataChanged();
  ASSERT_TRUE(copy_and_expect(link, {second, first, link}));

  // Turned off again: nothing until it is on.
  w.set_enabled(false);
  QGuiApplication::clipboard()->setText(QString::fromStdString(folder));
  w.set_enabled(true);
  ASSERT_TRUE(copy_and_expect(second, {second, first, link, second}));
}

}  // namespace
}  // namespace quarrow::testing
