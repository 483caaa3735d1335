#!/usr/bin/env python3
"""Load for a rolling restart through the balancer: threads of logins, reads and answers over
kept-alive HTTPS connections, and one appeal upload sent slowly enough to be under way while the
processes restart. Runs until STOP_FILE exists; prints the replies by kind and status.

    ANSWER_CHOICE=<an answer id of question 9011> \
    rolling_restart_load.py DATA_PORT DOC_PORT STOP_FILE [THREADS]
"""
import base64
import collections
import http.client
import json
import os
import ssl
import sys
import threading
import time

data_port, doc_port, stop_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
threads = int(sys.argv[4]) if len(sys.argv) > 4 else 4
tls = ssl._create_unverified_context()  # the throwaway certificate of the bench
auth = "Basic " + base64.b64encode(b"vazuv:Pelmazu604!81").decode()
counts = collections.Counter()
lock = threading.Lock()


def count(kind, status):
    with lock:
        counts[(kind, status)] += 1


class Client:
    def __init__(self, port):
        self.port = port
        self.conn = None

    def post(self, path, body, headers, kind):
        if self.conn is None:
            self.conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=tls, timeout=60)
        try:
            self.conn.request("POST", path, body=body, headers=headers)
            reply = self.conn.getresponse()
            text = reply.read()
            count(kind, reply.status)
            return reply.status, text
        except (OSError, http.client.HTTPException) as e:
            count(kind, "error " + type(e).__name__)
            self.conn.close()
            self.conn = None
            return 0, b""


def data(client, path, body, kind, token=""):
    headers = {"Authorization": auth, "Content-Type": "application/json"}
    if token:
        headers["X-Session"] = token
    status, text = client.post("/datasnap/" + path, json.dumps(body), headers, kind)
    return json.loads(text) if status == 200 else {}


def pupil():
    client = Client(data_port)
    token = data(client, "login", {"login": "petrova@demo.arm", "password": "Petrova2026"}, "login").get("token", "")
    data(client, "open", {"dataset": "Questions", "params": {"IdThemeLearning": 901}}, "read", token)
    answer = {"dataset": "AnswerIns", "params": {"idtheme": 901, "idtheme1": 901, "idQuestion": 9011,
                                                 "userID": 1205, "estimate": 5,
                                                 "chosen": os.environ["ANSWER_CHOICE"]}}
    i = 0
    while not os.path.exists(stop_file):
        if i % 5 == 0:
            data(client, "login", {"login": "ivanov@demo.arm", "password": "Ivanov2026"}, "login")
        data(client, "open", {"dataset": "Qarea", "params": {}}, "read")
        data(client, "execute", answer, "answer", token)  # 200 once, then 409 (a repeat)
        i += 1


def upload():
    token = data(Client(data_port), "login", {"login": "ivanov@demo.arm", "password": "Ivanov2026"},
                 "login").get("token", "")
    piece = b"x" * 65536
    pieces = int(os.environ.get("UPLOAD_PIECES", "120"))  # 64 KiB every 0.1 s
    head = (b'--b0undary\r\nContent-Disposition: form-data; name="attach"; filename="a.docx"\r\n'
            b"Content-Type: application/octet-stream\r\n\r\n")
    tail = (b'\r\n--b0undary\r\nContent-Disposition: form-data; name="newNameFile"\r\n\r\n'
            b"1204_7_35.docx\r\n--b0undary--\r\n")
    conn = http.client.HTTPSConnection("127.0.0.1", doc_port, context=tls, timeout=120)
    try:
        conn.putrequest("POST", "/hostAppeal.php")
        conn.putheader("X-Session", token)
        conn.putheader("Content-Type", "multipart/form-data; boundary=b0undary")
        conn.putheader("Content-Length", str(len(head) + len(piece) * pieces + len(tail)))
        conn.endheaders()
        conn.send(head)
        for _ in range(pieces):
            conn.send(piece)
            time.sleep(0.1)
        conn.send(tail)
        reply = conn.getresponse()
        reply.read()
        count("upload", reply.status)
    except (OSError, http.client.HTTPException) as e:
        count("upload", "error " + type(e).__name__)


workers = [threading.Thread(target=pupil) for _ in range(threads)] + [threading.Thread(target=upload)]
for w in workers:
    w.start()
for w in workers:
    w.join()
failed = 0
for (kind, status), n in sorted(counts.items(), key=str):
    ok = status == 200 or (kind == "answer" and status == 409)
    failed += 0 if ok else n
    print(f"{kind:7} {status}: {n}")
print(f"requests: {sum(counts.values())}, failed: {failed}")
