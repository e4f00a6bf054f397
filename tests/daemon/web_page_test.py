#!/usr/bin/python3
"""The remote page in a real browser: Debian's chromium, headless, driven
through chromedriver by Debian's python3-selenium, against quarrow-cli daemon
and the emulator. The page shows the tasks, a pasted share text adds a task
that completes (sha256 of the file checked), pause and resume change its
state, and nothing is loaded from another origin.

Usage: web_page_test.py QUARROW_CLI QUARROW_SERVER
"""
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 60


def admin(base, method, route, **params):
    url = base + route + ("?" + urllib.parse.urlencode(params) if params else "")
    request = urllib.request.Request(url, data=b"" if method == "POST" else None, method=method)
    with urllib.request.urlopen(request, timeout=30) as answer:
        body = answer.read()
    return json.loads(body) if body else None


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def wait_for_line(stream, what):
    line = stream.readline()
    if not line:
        raise AssertionError(what + " printed nothing")
    return line.decode().strip()


class Check:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1


def main():
    cli, server_binary = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="quarrow-page-test-")
    check = Check()
    server = daemon = driver = None
    try:
        server = subprocess.Popen([server_binary, "--test", "--watch-stdin"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        hosts = dict(part.split("=", 1) for part in wait_for_line(server.stdout, "quarrow-server").split())
        admin_url = hosts["ADMIN"]
        admin(admin_url, "POST", "/accounts", name="pageuser", password="secret123")
        small = admin(admin_url, "POST", "/files", account="pageuser", name="已有文件.txt", size="4096")
        big_size = 3 << 20
        big = admin(admin_url, "POST", "/files", account="pageuser", name="网页添加.bin", size=str(big_size))
        # Slow enough that the page sees it downloading, and can pause it.
        admin(admin_url, "POST", "/faults", kind="rate", value="150000", host="share", path="/dl/")

        run_dir, save_dir = os.path.join(work, "run"), os.path.join(work, "save")
        os.makedirs(run_dir)
        env = dict(os.environ, QUARROW_DISK_HOST=hosts["DISK_HOST"], QUARROW_SHARE_HOST=hosts["SHARE_HOST"],
                   QUARROW_RUN_DIR=run_dir)
        daemon = subprocess.Popen([cli, "daemon", "--listen", "127.0.0.1:0", "-o", save_dir], env=env,
                                  stdout=subprocess.PIPE, stderr=open(os.path.join(work, "daemon.err"), "wb"))
        page_url = wait_for_line(daemon.stdout, "quarrow-cli daemon")
        origin = page_url.split("/#")[0]
        subprocess.run([cli, "add", "-"], input=(hosts["SHARE_HOST"] + "/" + small["key"] + "\n").encode(),
                       env=env, check=True, stdout=subprocess.DEVNULL)

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--disable-dev-shm-usage", "--window-size=390,844", "--user-data-dir=" + os.path.join(work, "chrome")):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        wait = WebDriverWait(driver, WAIT)
        driver.get(page_url)

        wait.until(lambda d: "已有文件.txt" in d.find_element(By.ID, "completed").text)
        check(True, "the page shows the tasks: the completed one is listed")
        check("下载中 0" in driver.find_element(By.ID, "totals").text, "the totals are shown")
        check(driver.execute_script("return document.documentElement.scrollWidth <= window.innerWidth"),
              "nothing wider than a phone's screen")

        box = driver.find_element(By.ID, "share-text")
        box.send_keys("分享给你：" + hosts["SHARE_HOST"] + "/" + big["key"] + " 提取码 无\n" +
                      hosts["SHARE_HOST"] + "/inowhere\n")
        driver.find_element(By.ID, "add-button").click()
        wait.until(lambda d: "已添加 1 个任务" in d.find_element(By.ID, "add-result").text)
        failures = driver.find_element(By.ID, "add-failures").text
        check("/inowhere" in failures and "链接已失效" in failures, "the failed link is shown with its reason")

        def row(d):
            rows = d.find_elements(By.CSS_SELECTOR, "#downloads li.task")
            return rows[0] if rows else None

        wait.until(lambda d: row(d) is not None and row(d).get_attribute("data-state") == "downloading")
        check("网页添加.bin" in row(driver).text, "the pasted share text added its task, downloading")
        row(driver).find_element(By.CSS_SELECTOR, "button[data-act=pause]").click()
        wait.until(lambda d: row(d).get_attribute("data-state") == "paused")
        check("已暂停" in row(driver).text, "pause: the row says 已暂停")
        admin(admin_url, "POST", "/faults/clear")
        row(driver).find_element(By.CSS_SELECTOR, "button[data-act=resume]").click()
        wait.until(lambda d: row(d) is None or row(d).get_attribute("data-state") != "paused")
        check(True, "resume: the row runs again")
        wait.until(lambda d: "网页添加.bin" in d.find_element(By.ID, "completed").text)
        wait.until(lambda d: row(d) is None)
        check(sha256_of(os.path.join(save_dir, "网页添加.bin")) == sha256_of(big["path"]),
              "the file arrived, sha256 exact (against the emulator's stored bytes)")

        loaded = []
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            # What the page asked for (the browser's own new-tab page before it is not).
            if (message.get("method") == "Network.requestWillBeSent" and
                    message["params"].get("documentURL", "").startswith(origin + "/")):
                loaded.append(message["params"]["request"]["url"])
        foreign = [u for u in loaded if not u.startswith(origin + "/")]
        check(len(loaded) >= 4 and not foreign, "the page loads nothing from another origin (%d requests%s)" %
              (len(loaded), ", foreign: " + " ".join(foreign) if foreign else ""))
        problems = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not problems, "no errors in the browser's console" + (": " + " | ".join(problems) if problems else ""))
    except Exception as e:  # a wait that timed out, a process that did not start
        check(False, "%s: %s" % (type(e).__name__, e))
        if driver is not None:
            print(driver.page_source[:3000])
    finally:
        if driver is not None:
            driver.quit()
        if daemon is not None:
            daemon.send_signal(signal.SIGTERM)
            check(daemon.wait(timeout=60) == 0, "the daemon ends by SIGTERM")
            with open(os.path.join(work, "daemon.err"), errors="replace") as f:
                log = f.read()
            if check.failed:
                print(log)
        if server is not None:
            server.stdin.close()
            server.wait(timeout=60)
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (check.passed, check.failed))
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
