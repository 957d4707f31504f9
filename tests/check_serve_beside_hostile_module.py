#!/usr/bin/env python3
"""serve keeps answering and stops on SIGTERM while a module's calls run on.

A panel of 32 gauges of a module whose every call takes 0.8 s (its
worker's test delay, within the call's time), so that a frame runs module
code for half a minute, is served on the loopback. While frames run, /api/state
must answer within a second from the last published state, and so must the
page itself while a click waits its turn for module code; SIGTERM must end
serve within two seconds. Then, with calls over their time (1.5 s), the
module's worker is stopped: the state names it, and /api/restart-modules
starts it again.

    tests/check_serve_beside_hostile_module.py PANELHOST TEST_MODULE_DIR
"""
import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

GAUGES = 32


def write_panel(panel, gauges):
    lines = ["[Window Titles]", "Window00=Hostile", "", "[Window00]", "size_mm=400", "position=0", "visible=1", ""]
    for i in range(gauges):
        lines.append(f"gauge{i:02d}=faulty_calls!Healthy, {(i % 8) * 50}, {(i // 8) * 50}, 50, 50")
    with open(os.path.join(panel, "panel.cfg"), "w") as out:
        out.write("\n".join(lines) + "\n")


def start_serve(panelhost, panel, modules, delay_ms):
    environment = dict(os.environ, PANELHOST_WORKER_CALL_DELAY_MS=str(delay_ms))
    serve = subprocess.Popen([panelhost, "serve", panel, "--gauges", modules, "--bind", "127.0.0.1", "--port", "0"],
                             stdout=subprocess.PIPE, text=True, env=environment)
    started = json.loads(serve.stdout.readline())
    assert started.get("ok"), started
    return serve, started["port"]


def ask(port, method, path, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    headers = {"Host": f"127.0.0.1:{port}"}
    if body is not None:
        headers["Content-Type"] = "application/json"
    connection.request(method, path, body=body, headers=headers)
    response = connection.getresponse()
    text = response.read()
    connection.close()
    assert response.status == 200, (path, response.status, text[:200])
    return json.loads(text)


def restart_after_a_call_over_its_time(panelhost, modules):
    with tempfile.TemporaryDirectory() as panel:
        write_panel(panel, 1)
        serve, port = start_serve(panelhost, panel, modules, 1500)
        try:
            stopped = []
            for _ in range(50):
                stopped = ask(port, "GET", "/api/state")["stopped_modules"]
                if stopped:
                    break
                time.sleep(0.1)
            assert stopped and stopped[0]["module"] == "faulty_calls", stopped
            assert "ran over its time" in stopped[0]["reason"], stopped
            answer = ask(port, "POST", "/api/restart-modules", "{}")
            assert answer == {"restarted": ["faulty_calls"], "failed": []}, answer
        finally:
            serve.kill()
            serve.wait()


def main():
    panelhost, modules = sys.argv[1], sys.argv[2]
    if not os.path.exists(os.path.join(modules, "faulty_calls.gau")):
        print("check_serve: faulty_calls.gau is missing (build the win32 preset): skipped")
        return 0
    with tempfile.TemporaryDirectory() as panel:
        write_panel(panel, GAUGES)
        serve, port = start_serve(panelhost, panel, modules, 800)
        try:
            time.sleep(1.5)  # frames of module code under way
            # A click waits for the frame to let the session go; nothing else
            # may wait behind it.
            def click():
                try:
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
                    connection.request("POST", "/api/mouse", body='{"kind": "click", "x": 5, "y": 5}',
                                       headers={"Host": f"127.0.0.1:{port}", "Content-Type": "application/json"})
                    connection.getresponse().read()
                except OSError:
                    pass  # serve ended before its turn came
            threading.Thread(target=click, daemon=True).start()
            time.sleep(0.3)
            slowest = 0
            for path in ["/api/state", "/", "/api/state"]:
                asked = time.monotonic()
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                connection.request("GET", path, headers={"Host": f"127.0.0.1:{port}"})
                response = connection.getresponse()
                body = response.read()
                connection.close()
                slowest = max(slowest, time.monotonic() - asked)
                assert response.status == 200, (path, response.status, body[:200])
                if path == "/api/state":
                    assert "variables" in json.loads(body), body[:200]
            assert slowest < 1.0, f"a request took {slowest:.2f} s while module code ran and a click waited"
            asked = time.monotonic()
            serve.send_signal(signal.SIGTERM)
            serve.wait(timeout=10)
            stopped = time.monotonic() - asked
            assert stopped < 2.0, f"serve took {stopped:.2f} s to end after SIGTERM"
            print(f"check_serve: the page and /api/state answered in at most {slowest * 1000:.0f} ms; "
                  f"SIGTERM ended serve in {stopped * 1000:.0f} ms")
        finally:
            if serve.poll() is None:
                serve.kill()
                serve.wait()
    restart_after_a_call_over_its_time(panelhost, modules)
    print("check_serve: a module stopped over its time was named and started again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
