#!/usr/bin/env bash
# The development host stays usable under idle and slow connections and refuses oversized bodies:
# 100 connections trickling a header byte every 2 s delay no call past 100 ms, a silent
# connection is dropped, and a body past 64 MiB is answered 413 without being held.
source "$(dirname "$0")/lib.sh" "$@"
devhost_start

python3 - "$DEVHOST_PORT" <<'PY'
import json, select, socket, subprocess, sys, threading, time

port = int(sys.argv[1])
base = f"http://127.0.0.1:{port}"

def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)

def call_ms():
    out = subprocess.run(["curl", "-s", "--max-time", "5", "-o", "/dev/null", "-w", "%{http_code} %{time_total}",
                          "-X", "POST", f"{base}/invoke/get_builds"], capture_output=True, text=True).stdout.split()
    if out[0] != "200":
        fail(f"get_builds answered {out[0]} (000: no answer within 5 s)")
    return float(out[1]) * 1000

call_ms()  # the first call writes the default build list

# 100 connections, each sending one byte of a request header every 2 s and never finishing it.
header = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000
slow = []
for _ in range(100):
    s = socket.create_connection(("127.0.0.1", port))
    slow.append(s)
stop = threading.Event()
def trickle():
    i = 0
    while not stop.is_set() and i < len(header):
        for s in slow:
            try:
                s.send(header[i:i + 1])
            except OSError:
                pass
        i += 1
        stop.wait(2)
threading.Thread(target=trickle, daemon=True).start()
time.sleep(1)

times = []
deadline = time.time() + 8
while time.time() < deadline:  # spans several trickle rounds and the 5 s silence limit
    times.append(call_ms())
    time.sleep(0.2)
stop.set()
# The slow connections were still open throughout (a closed one reads as end of stream).
readable, _, _ = select.select(slow, [], [], 0)
closed = sum(1 for s in readable if s.recv(1, socket.MSG_PEEK) == b"")
worst = max(times)
print(f"devhost limits: {len(times)} calls beside 100 trickling connections ({100 - closed} still open),"
      f" slowest {worst:.1f} ms")
if closed > 10:
    fail(f"{closed} of the trickling connections were closed: the case was not exercised")
if worst > 100:
    fail(f"a call took {worst:.1f} ms beside idle connections")
for s in slow:
    s.close()

# A connection that sends nothing is dropped after the 5 s silence limit.
quiet = socket.create_connection(("127.0.0.1", port))
start = time.time()
quiet.settimeout(15)
try:
    data = quiet.recv(1)
except (socket.timeout, ConnectionResetError):
    data = None
if data != b"" or not 4 <= time.time() - start <= 10:
    fail(f"a silent connection was not dropped in time ({time.time() - start:.1f} s, {data!r})")

# Oversized bodies: announced by their length, or streamed in chunks with no length.
def send_raw(head, body_chunks):
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(20)
    s.sendall(head)
    start = time.time()
    try:
        for chunk in body_chunks:
            s.sendall(chunk)
    except OSError:
        pass  # the host stopped reading: what is wanted
    answer = b""
    try:
        while b"\r\n\r\n" not in answer:
            part = s.recv(4096)
            if not part:
                break
            answer += part
    except OSError:
        pass
    s.close()
    return answer.split(b" ", 2)[1:2], time.time() - start

status, took = send_raw(b"POST /invoke/update_settings HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        b"Content-Length: 107374182400\r\n\r\n", [b"{" * 65536])
if status != [b"413"]:
    fail(f"a body announced as 100 GiB was answered {status}")

block = b" " * (1024 * 1024)
def chunks():
    for _ in range(80):  # 80 MiB
        yield b"%x\r\n" % len(block) + block + b"\r\n"
    yield b"0\r\n\r\n"
status, took = send_raw(b"POST /invoke/update_settings HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        b"Transfer-Encoding: chunked\r\n\r\n", chunks())
if status != [b"413"]:
    fail(f"an 80 MiB chunked body was answered {status}")

# A large legitimate body still goes through: a settings record with a 2 MiB wallpaper.
settings = json.loads(subprocess.run(["curl", "-s", "-X", "POST", f"{base}/invoke/get_settings"],
                                     capture_output=True, text=True).stdout)
settings["customWallpaper"] = "data:image/jpeg;base64," + "A" * (2 * 1024 * 1024)
out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "--data-binary", "@-",
                      f"{base}/invoke/update_settings"], input=json.dumps({"settings": settings}),
                     capture_output=True, text=True).stdout
if out != "200":
    fail(f"a 2 MiB settings record was answered {out}")
print("devhost limits: ok")
PY
