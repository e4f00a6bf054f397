#!/usr/bin/python3
"""What a keyboard user with a screen reader meets, heard over AT-SPI.

Run by scripts/accessibility-check inside its Xvfb display, session bus and
AT-SPI registry, with the service running. Starts the desktop program without
a saved log-in and, with synthesized keys only, logs in, walks to a file of
the disk list, downloads it through its menu (answering the folder question
with keys), waits until it has arrived and checks what the program shows and
the file's bytes. Then opens, by keys, the windows and dialogs the main
window's keys and menus lead to (the About box, 新建任务, the upload window and
its file dialog, the delete questions, the disk dialogs) and its other pages,
checks each (a frame, dialog or alert; within the screen; no focusable control
without a name) and closes it with Escape.

Usage: accessibility_walk.py BIN_FOLDER WORK_FOLDER
Environment: QUARROW_DISK_HOST (the service, keeping its files in
WORK_FOLDER/server), A11Y_SCREEN (the screen in Qt's device-independent
pixels, e.g. 720x450), and QUARROW_A11Y_SCREENSHOT=FILE.png to keep a picture
of the finished download.
Exit status 0 when everything was heard, 1 with the faults on stderr.
"""
import ctypes
import hashlib
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

ACCOUNT, PASSWORD = "demo", "demo123"  # the service's demo account (--seed-demo)
FILE_NAME = "报告.pdf"  # a file of the demo account's root folder
MAIN_TITLE, LOGIN_TITLE = "Quarrow盘 v2.3", "Quarrow盘"
CONTROLS = {"push button", "check box", "text", "entry", "password text", "spin button", "combo box",
            "toggle button", "radio button", "page tab", "table", "tree table", "list", "tree", "tool bar"}
KEYSYMS = {"Return": 0xff0d, "Tab": 0xff09, "Escape": 0xff1b, "Home": 0xff50, "Up": 0xff52, "Down": 0xff54,
           "Delete": 0xffff, "F1": 0xffbe, "F2": 0xffbf, "F10": 0xffc7, "space": 0x20}
# Keycodes of the modifiers in the X server's default key map.
MODIFIERS = {"ctrl": 37, "shift": 50}
SETTLE = 0.1  # between synthesized keys: the program reads one before the next arrives


class StepFailed(Exception):
    pass


def safely(call, default=None):
    try:
        return call()
    except Exception:  # an object that went away while it was read
        return default


def role(node):
    return safely(node.get_role_name, "")


def name(node):
    return safely(node.get_name, "")


def has_state(node, state):
    return safely(lambda: node.get_state_set().contains(state), False)


def children(node):
    count = safely(node.get_child_count, 0)
    return [c for c in (safely(lambda i=i: node.get_child_at_index(i)) for i in range(count)) if c is not None]


def descendants(node, depth=0):
    out = [node]
    if depth < 25:
        for c in children(node):
            out.extend(descendants(c, depth + 1))
    return out


def extents(node):
    e = node.get_extents(Atspi.CoordType.SCREEN)
    return e.x, e.y, e.width, e.height


def text_of(node):
    return safely(lambda: Atspi.Text.get_text(node, 0, -1), "")


class WindowManagerFocus:
    """The one thing a window manager would do here: give the X input focus
    to a top-level window (XSetInputFocus), found by its title."""

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    IS_VIEWABLE, REVERT_TO_PARENT, CURRENT_TIME = 2, 2, 0

    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        ulong, p = ctypes.c_ulong, ctypes.POINTER
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = ctypes.c_void_p, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ulong, [ctypes.c_void_p]
        x.XInternAtom.restype, x.XInternAtom.argtypes = ulong, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ulong, p(ulong), p(ulong), p(p(ulong)), p(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                         ulong, p(ulong), p(ctypes.c_int), p(ulong), p(ulong), p(p(ctypes.c_ubyte))]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ulong, p(self.Attributes)]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ulong]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display)
        self.name_atom = x.XInternAtom(self.display, b"_NET_WM_NAME", 0)
        self.utf8_atom = x.XInternAtom(self.display, b"UTF8_STRING", 0)

    def title(self, window):
        kind, size_format, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self.x.XGetWindowProperty(self.display, window, self.name_atom, 0, 1024, 0, self.utf8_atom,
                                     ctypes.byref(kind), ctypes.byref(size_format), ctypes.byref(count),
                                     ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
            return ""
        text = ctypes.string_at(data, count.value).decode("utf-8", "replace")
        self.x.XFree(data)
        return text

    def give(self, title):
        """Focuses the viewable top-level window titled `title`; False when there is none."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        windows, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(windows),
                          ctypes.byref(count))
        found = None
        for i in range(count.value):
            attributes = self.Attributes()
            self.x.XGetWindowAttributes(self.display, windows[i], ctypes.byref(attributes))
            if attributes.map_state == self.IS_VIEWABLE and self.title(windows[i]) == title:
                found = windows[i]
        if windows:
            self.x.XFree(windows)
        if found is None:
            return False
        self.x.XSetInputFocus(self.display, found, self.REVERT_TO_PARENT, self.CURRENT_TIME)
        self.x.XFlush(self.display)
        return True


class Walk:
    def __init__(self, bin_folder, work):
        self.work = work
        self.screen = tuple(int(v) for v in os.environ.get("A11Y_SCREEN", "720x450").split("x"))
        self.faults = []
        self.focus_given = []
        self.window_manager = WindowManagerFocus()
        self.step = "start"
        self.focused = None  # the control that last took the focus
        self.popup = None  # the popup menu shown
        self.menu_focus = []  # (item, whether its state says focused, its parent) as each took the focus
        self.listener = Atspi.EventListener.new(self.on_event)
        for event in ("object:state-changed:focused", "object:state-changed:showing"):
            self.listener.register(event)
        self.log = open(os.path.join(work, "quarrow.log"), "w")
        self.program = subprocess.Popen([os.path.join(bin_folder, "quarrow")], stdout=self.log,
                                        stderr=subprocess.STDOUT)

    # --- what is heard ---------------------------------------------------------------
    def on_event(self, event):
        source = event.source
        kind = role(source)
        if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
            self.focused = source
            if kind == "menu item":
                self.menu_focus.append((name(source), has_state(source, Atspi.StateType.FOCUSED),
                                        safely(source.get_parent)))
        elif kind == "popup menu" and event.type.startswith("object:state-changed:showing"):
            self.popup = source if event.detail1 == 1 else (None if self.popup == source else self.popup)

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def app(self):
        desktop = Atspi.get_desktop(0)
        for a in children(desktop):
            if safely(a.get_process_id) == self.program.pid:
                return a
        return None

    def windows(self):
        a = self.app()
        return children(a) if a else []

    def window(self, title):
        return next((w for w in self.windows() if name(w) == title and has_state(w, Atspi.StateType.SHOWING)), None)

    def heard(self):
        shown = [f"{role(w)} \"{name(w)}\"" + (" (active)" if has_state(w, Atspi.StateType.ACTIVE) else "")
                 for w in self.windows()]
        focus = f"; focus on {role(self.focused)} \"{name(self.focused)}\"" if self.focused else ""
        return (", ".join(shown) or "no window") + focus

    def wait(self, what, test, seconds=20):
        end = time.time() + seconds
        while True:
            self.pump()
            value = safely(test)
            if value:
                return value
            if time.time() > end:
                raise StepFailed(f"{self.step}: {what} not within {seconds} s; heard instead: {self.heard()}")
            if self.program.poll() is not None:
                raise StepFailed(f"{self.step}: the program ended (status {self.program.returncode}) before {what}")
            time.sleep(0.05)

    def fault(self, words):
        self.faults.append(f"{self.step}: {words}")

    # --- keys and the focus ----------------------------------------------------------
    def key(self, combination):
        *mods, key = combination.split("+")
        for m in mods:
            Atspi.generate_keyboard_event(MODIFIERS[m], None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(KEYSYMS.get(key) or ord(key), None, Atspi.KeySynthType.SYM)
        for m in reversed(mods):
            Atspi.generate_keyboard_event(MODIFIERS[m], None, Atspi.KeySynthType.RELEASE)
        time.sleep(SETTLE)
        self.pump()

    def type_text(self, text):
        for ch in text:
            Atspi.generate_keyboard_event(ord(ch), None, Atspi.KeySynthType.SYM)
            time.sleep(0.02)
        self.pump()

    def press_until_focused(self, key, wanted, tries=20):
        """Presses `key` until the control named `wanted` takes the focus, as
        a screen reader hears it: by the focus event."""
        for pressed in range(tries + 1):
            if self.focused is not None and name(self.focused) == wanted:
                return self.focused
            if pressed == tries:
                break
            before = self.focused
            self.key(key)
            end = time.time() + 5
            while self.focused is before and time.time() < end:
                self.pump()
                time.sleep(0.03)
        raise StepFailed(f"{self.step}: {key} did not reach \"{wanted}\"; heard instead: {self.heard()}")

    def give_focus(self, window, grace=0):
        """Without a window manager nothing gives a window the X input focus:
        keys go to the window under the pointer, but Qt counts no window as
        active (its window keys, such as Ctrl+N, stay silent) until the X
        server focuses one. A window manager focuses a window that opens and,
        when a dialog closes, the window below it; here the walk does that
        one thing in its place, and nothing else (no pointer, no click).
        `grace`: the seconds the program has to get the focus itself (as Qt
        does for a dialog opened from the active window) before it is given."""
        if grace:
            end = time.time() + grace
            while time.time() < end:
                self.pump()
                if has_state(window, Atspi.StateType.ACTIVE):
                    return
                time.sleep(0.05)
        title = name(window)
        if not self.window_manager.give(title):
            raise StepFailed(f"{self.step}: no X window titled \"{title}\" to focus")
        self.focus_given.append(title)
        self.wait(f"the window \"{title}\" active once focused", lambda: has_state(window, Atspi.StateType.ACTIVE), 10)

    def focus_main(self):
        main = self.window(MAIN_TITLE)
        self.give_focus(main)
        return main

    # --- what every window must offer ------------------------------------------------
    def check_window(self, window, expected, showing=""):
        kind, title = role(window), name(window)
        if kind != expected:
            self.fault(f"the window \"{title}\" presents itself as a {kind}, not as a {expected}")
        self.check_place(window, f"{kind} \"{title}\"{showing}")
        for n in descendants(window):
            if role(n) in CONTROLS and not name(n) and has_state(n, Atspi.StateType.SHOWING) \
                    and has_state(n, Atspi.StateType.FOCUSABLE):
                self.fault(f"a {role(n)} without a name in \"{title}\"")

    def check_place(self, node, what):
        x, y, w, h = extents(node)
        sw, sh = self.screen
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            self.fault(f"{what} at {x},{y} {w}x{h} is not within {sw}x{sh}")
        else:
            print(f"within the screen: {what} at {x},{y} {w}x{h}")

    def require_names(self, window, wanted):
        nodes = descendants(window)
        for w in wanted:
            found = next((n for n in nodes if name(n) == w), None)
            if found is None:
                self.fault(f"\"{w}\" not heard in \"{name(window)}\"")
            else:
                print(f"heard: {role(found)} \"{w}\"")

    # --- the walk --------------------------------------------------------------------
    def log_in(self):
        self.step = "log-in window"
        login = self.wait(f"the frame \"{LOGIN_TITLE}\"", lambda: self.window(LOGIN_TITLE), 90)
        self.wait("its fields", lambda: any(name(n) == "账号" for n in descendants(login)))
        print(f"heard: {role(login)} \"{LOGIN_TITLE}\"")
        self.require_names(login, ["账号", "密码", "登录", "记住密码"])
        self.check_window(login, "frame")
        self.give_focus(login)
        self.step = "log-in by keys"
        account = next(n for n in descendants(login) if name(n) == "账号" and role(n) == "text")
        self.wait("the focus in the account box", lambda: has_state(account, Atspi.StateType.FOCUSED), 10)
        self.type_text(ACCOUNT)
        self.press_until_focused("Tab", "密码", tries=1)
        self.type_text(PASSWORD)
        self.key("Return")
        self.wait(f"the frame \"{MAIN_TITLE}\" after Enter", lambda: self.window(MAIN_TITLE), 60)
        self.wait("the log-in window gone", lambda: self.window(LOGIN_TITLE) is None)
        print(f"logged in by keys as {ACCOUNT}")

    def main_window(self):
        self.step = "main window"
        main = self.window(MAIN_TITLE)
        print(f"heard: {role(main)} \"{MAIN_TITLE}\"")
        bar = self.wait("a menu bar of five menus",
                        lambda: next(n for n in descendants(main) if role(n) == "menu bar" and
                                     n.get_child_count() == 5))
        print("heard: menu bar of 5 menus: " + ", ".join(name(m) for m in children(bar)))
        self.require_names(main, ["网盘目录", "文件路径", "下载列表", "下载完成", "下载工具栏"])
        self.check_window(main, "frame")

    def disk_row(self, title):
        """Ctrl+1, then Home and Down until the row `title` is current."""
        self.key("ctrl+1")
        disk = next(n for n in descendants(self.window(MAIN_TITLE)) if name(n) == "网盘目录")
        self.wait(f"\"{title}\" in the disk list", lambda: any(name(c) == title for c in children(disk)), 30)
        self.key("Home")
        return self.press_until_focused("Down", title, tries=30)

    def menu_item(self, wanted):
        """Shift+F10 on the current row, then Down to the item `wanted`, Enter."""
        self.popup = None
        self.key("shift+F10")
        menu = self.wait("the disk list's menu after Shift+F10", lambda: self.popup, 10)
        items = [name(i) for i in children(menu) if name(i)]
        if "新建文件夹" not in items:
            raise StepFailed(f"{self.step}: Shift+F10 opened a menu of {', '.join(items)}, not the disk list's")
        if wanted == "下载文件":
            self.check_place(menu, "popup menu (Shift+F10 in the disk list)")
        self.menu_focus = []
        self.press_until_focused("Down", wanted, tries=len(items) + 1)
        # Each item passed is, to a screen reader, focused and in this menu
        # (items the menu bar shows too among them).
        for item, focused, parent in self.menu_focus:
            if not focused or parent != menu:
                self.fault(f"the menu item \"{item}\" took the focus but "
                           + ("is not in the menu shown" if focused else "its state does not say focused"))
        self.key("Return")
        return items

    def download(self):
        self.step = "download by keys"
        self.focus_main()
        self.disk_row(FILE_NAME)
        items = self.menu_item("下载文件")
        print("Shift+F10 opened the disk list's menu: " + ", ".join(items))
        title = "请选择保存位置"
        question = self.wait("the question where to save", lambda: self.window(title))
        self.give_focus(question, grace=5)
        self.check_window(question, "dialog")
        saves = os.path.join(self.work, "saves")
        os.makedirs(saves, exist_ok=True)
        box = self.wait("the focus in the folder box", lambda: self.focused if role(self.focused) == "text" else None)
        self.type_text(saves)
        self.wait(f"the folder box holding {saves}", lambda: text_of(box) == saves, 10)
        # Enter may first close the completion list under the box, then choose the folder.
        for _ in range(3):
            self.key("Return")
            end = time.time() + 5
            while self.window(title) is not None and time.time() < end:
                self.pump()
                time.sleep(0.05)
            if self.window(title) is None:
                break
        else:
            raise StepFailed(f"{self.step}: Enter did not close the folder question; heard instead: {self.heard()}")
        print(f"answered with keys: save into {saves}")

        self.step = "the finished download"
        main = self.window(MAIN_TITLE)
        nodes = descendants(main)
        # A list that is not shown has no rows to read: its page's caption counts them.
        tab = self.wait("the page tab \"下载完成1\"",
                        lambda: next(n for n in nodes if role(n) == "page tab" and name(n) == "下载完成1"), 60)
        self.focus_main()
        self.key("ctrl+3")
        completed = next(n for n in nodes if name(n) == "下载完成" and role(n) == "tree")
        row = self.wait(f"\"{FILE_NAME}\" shown in 下载完成",
                        lambda: next(c for c in children(completed)
                                     if name(c) == FILE_NAME and has_state(c, Atspi.StateType.SHOWING)))
        self.check_window(main, "frame", " (page 下载完成)")
        state = next((n for n in nodes if name(n) == "下载状态"), None)
        print(f"heard: {role(row)} \"{FILE_NAME}\" in 下载完成, page tab \"{name(tab)}\", "
              f"下载状态 \"{safely(state.get_description, '') if state else ''}\"")
        path = os.path.join(saves, FILE_NAME)
        got = open(path, "rb").read() if os.path.exists(path) else b""
        expected = self.service_bytes(FILE_NAME)
        got_hash, expected_hash = hashlib.sha256(got).hexdigest(), hashlib.sha256(expected).hexdigest()
        if got_hash != expected_hash:
            self.fault(f"{path}: {len(got)} bytes, sha256 {got_hash}, not the service's {len(expected)} bytes, "
                       f"sha256 {expected_hash}")
        else:
            print(f"downloaded by keys: {path}, {len(got)} bytes, sha256 {got_hash} as the service's")
        shot = os.environ.get("QUARROW_A11Y_SCREENSHOT")
        if shot:
            subprocess.run(["import", "-window", "root", shot], check=False)
            print(f"screenshot: {shot}")

    def service_bytes(self, title):
        """The file's bytes as the service keeps them (its --data folder)."""
        data = os.path.join(self.work, "server")
        for line in open(os.path.join(data, "state.txt"), encoding="utf-8"):
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "F" and fields[2] == ACCOUNT and fields[4] == title:
                return open(os.path.join(data, "files", fields[1]), "rb").read()
        raise StepFailed(f"{self.step}: the service keeps no file \"{title}\"")

    def visit(self, title, kind, open_keys, inside=None):
        """Opens a window by keys from the main window, checks it, closes it with Escape."""
        self.step = f"window \"{title}\""
        self.focus_main()
        open_keys()
        window = self.wait(f"the window \"{title}\"", lambda: self.window(title), 30)
        self.give_focus(window, grace=5)
        self.check_window(window, kind)
        if inside:
            inside(window)
        self.key("Escape")
        self.wait(f"\"{title}\" closed by Escape", lambda: self.window(title) is None, 10)

    def upload_file_dialog(self, upload):
        self.step = "the upload window's file dialog"
        self.press_until_focused("Tab", "添加文件", tries=6)
        self.key("space")
        dialog = self.wait("the file dialog \"添加文件\"", lambda: self.window("添加文件"), 20)
        self.give_focus(dialog, grace=5)
        self.check_window(dialog, "dialog")
        self.key("Escape")
        self.wait("the file dialog closed by Escape", lambda: self.window("添加文件") is None, 10)
        self.step = "window \"上传文件\""
        self.give_focus(upload)

    def dialogs(self):
        self.visit("关于 Quarrow盘", "alert", lambda: self.key("F1"))
        self.visit("新建任务", "frame", lambda: self.key("ctrl+n"))
        self.visit("上传文件", "frame", lambda: self.key("ctrl+u"), inside=self.upload_file_dialog)
        # Escape answers 否: the visits after it find the file's row still there.
        self.visit("提示", "alert", lambda: (self.disk_row(FILE_NAME), self.key("Delete")),
                   inside=lambda question: self.require_names(question, [f"删除文件“{FILE_NAME}”？"]))
        self.visit("新建文件夹", "dialog", lambda: (self.disk_row(FILE_NAME), self.menu_item("新建文件夹")))
        self.visit("修改文件", "dialog", lambda: (self.disk_row(FILE_NAME), self.key("F2")))
        self.visit("设置文件密码", "dialog", lambda: (self.disk_row(FILE_NAME), self.menu_item("设置文件密码")))
        self.visit("外链地址分享", "dialog", lambda: (self.disk_row(FILE_NAME), self.menu_item("分享文件")))
        # The pages not seen yet: every control of theirs has a name too.
        self.focus_main()
        for keys, page, control in (("ctrl+2", "下载列表", "下载工具栏"), ("ctrl+4", "设置", "退出登录")):
            self.step = f"the page {page}"
            self.key(keys)
            main = self.window(MAIN_TITLE)
            shown = next(n for n in descendants(main) if name(n) == control)
            self.wait(f"the page {page} shown", lambda: has_state(shown, Atspi.StateType.SHOWING))
            self.check_window(main, "frame", f" (page {page})")
        # The completed list's delete question: its row goes, Escape keeps the file
        # (looked at once the program has ended).
        self.visit("删除提示", "alert", self.select_completed_row)

    def select_completed_row(self):
        """Ctrl+3, Ctrl+A (the focus is on the only row, unselected), Delete."""
        self.focused = None
        self.key("ctrl+3")
        self.wait("the focus in 下载完成", lambda: name(self.focused) in ("下载完成", FILE_NAME), 10)
        self.key("ctrl+a")
        self.key("Delete")

    def stop(self):
        self.listener.deregister("object:state-changed:focused")
        self.listener.deregister("object:state-changed:showing")
        if self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(30)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        self.log.close()


def main():
    bin_folder, work = sys.argv[1], sys.argv[2]
    started = time.time()
    walk = Walk(bin_folder, work)
    try:
        walk.log_in()
        walk.main_window()
        walk.download()
        walk.dialogs()
    except StepFailed as failure:
        walk.faults.append(str(failure))
    except Exception as error:  # what the walk met and did not expect
        walk.faults.append(f"{walk.step}: {type(error).__name__} {error}; heard: {walk.heard()}")
    finally:
        walk.stop()
    saved = os.path.join(work, "saves", FILE_NAME)
    if walk.step == "window \"删除提示\"" and not os.path.exists(saved):
        walk.fault(f"Escape in the question deleted {saved}")
    if walk.focus_given:
        given = {title: walk.focus_given.count(title) for title in walk.focus_given}
        print("X input focus given in place of a window manager: " +
              ", ".join(f"\"{title}\" {count}x" for title, count in given.items()))
    print(f"walked in {time.time() - started:.1f} s")
    for f in walk.faults:
        print(f, file=sys.stderr)
    if walk.faults:
        print("the program said:", file=sys.stderr)
        sys.stderr.write(open(os.path.join(work, "quarrow.log"), errors="replace").read())
    return 1 if walk.faults else 0


if __name__ == "__main__":
    sys.exit(main())
