// What the program asks of the desktop: the browser, the file manager and the
// clipboard. Tests replace the hooks to see what would have been opened.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quarrow::gui {

// False when no browser could be opened.
bool open_in_browser(const QString& url);
// Opens a web page; when no browser opens, a message says so and offers the
// address to copy.
void open_web_page(QWidget* owner, const QString& url);
// Opens a file with its default application.
void open_file(const QString& path);
void explore_folder(const QString& folder);
// Shows the item selected in its folder (the file manager's "show items" over
// D-Bus where the desktop has one, else the folder); false when the path does
// not exist or nothing could be opened.
bool reveal_in_folder(const QString& path);
// Every text the program puts on the clipboard goes through here; the last one
// is remembered, so that a watch on the clipboard can tell it from the user's.
void set_clipboard_text(const QString& text);
QString clipboard_text();
// Whether the text is the one the program last put on the clipboard (line
// breaks compared without their CR, which a desktop clipboard may drop).
bool is_own_clipboard_text(const QString& text);

struct DesktopHooks {
  // Receives every URL the program would open ("file://…" for files and folders).
  std::function<bool(const QString& url)> open_url;
};
DesktopHooks& desktop_hooks();

}  // namespace quarrow::gui
