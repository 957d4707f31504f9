#!/usr/bin/env python3
"""serve keeps answering and stops on SIGTERM while a module's calls run on.

A panel of 32 gauges of a module whose every call takes 0.8 s (its
worker's test delay, within the call's time), so that a frame runs module
code for half a minute, is served on the loopback. While frames run, /api/state
must answer within a second from the last published state; SIGTERM must end
serve within two seconds.

    tests/check_serve_beside_hostile_module.py PANELHOST TEST_MODULE_DIR
"""
import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

GAUGES = 32


def main():
    panelhost, modules = sys.argv[1], sys.argv[2]
    if not os.path.exists(os.path.join(modules, "faulty_calls.gau")):
        print("check_serve: faulty_calls.gau is missing (build the win32 preset): skipped")
        return 0
    with tempfile.TemporaryDirectory() as panel:
        lines = ["[Window Titles]", "Window00=Hostile", "", "[Window00]", "size_mm=400", "position=0", "visible=1", ""]
        for i in range(GAUGES):
            lines.append(f"gauge{i:02d}=faulty_calls!Healthy, {(i % 8) * 50}, {(i // 8) * 50}, 50, 50")
        with open(os.path.join(panel, "panel.cfg"), "w") as out:
            out.write("\n".join(lines) + "\n")
        environment = dict(os.environ, PANELHOST_WORKER_CALL_DELAY_MS="800")
        serve = subprocess.Popen([panelhost, "serve", panel, "--gauges", modules, "--bind", "127.0.0.1", "--port", "0"],
                                 stdout=subprocess.PIPE, text=True, env=environment)
        try:
            started = json.loads(serve.stdout.readline())
            assert started.get("ok"), started
            port = started["port"]
            time.sleep(1.5)  # frames of module code under way
            answers = []
            for _ in range(3):
                asked = time.monotonic()
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                connection.request("GET", "/api/state", headers={"Host": f"127.0.0.1:{port}"})
                response = connection.getresponse()
                body = response.read()
                answers.append((response.status, time.monotonic() - asked))
                connection.close()
                assert response.status == 200, (response.status, body[:200])
                assert "variables" in json.loads(body), body[:200]
            if os.environ.get("CHECK_SERVE_VERBOSE"): print(body[:600])
            slowest = max(seconds for _, seconds in answers)
            assert slowest < 1.0, f"/api/state took {slowest:.2f} s while module code ran"
            asked = time.monotonic()
            serve.send_signal(signal.SIGTERM)
            serve.wait(timeout=10)
            stopped = time.monotonic() - asked
            assert stopped < 2.0, f"serve took {stopped:.2f} s to end after SIGTERM"
            print(f"check_serve: /api/state answered in at most {slowest * 1000:.0f} ms; "
                  f"SIGTERM ended serve in {stopped * 1000:.0f} ms")
            return 0
        finally:
            if serve.poll() is None:
                serve.kill()
                serve.wait()


if __name__ == "__main__":
    sys.exit(main())
