#!/usr/bin/env python3
"""Node 2 of a running scripts/galera cluster cut off the network, RUNS times: its group
communication packets are dropped both ways (nftables on lo, by port) for ISOLATED seconds while
a writer commits a row every 100 ms on node 1 and on node 3. Prints a line per run and, last, a
summary line prefixed with "summary". The cluster is stopped and started again (scripts/galera,
with the caller's ARM_GALERA_EVS) before a run whenever it is not three synced primary nodes.

    [ISOLATION=whole|own-port] galera_isolation.py DIR RUNS [ISOLATED]

ISOLATION=own-port drops only the packets to and from node 2's own port: the connection node 2
opened itself to another node's port goes on, a half cut (one of the two others still hears it).

Per run: whether nodes 1 and 3 were still out of the primary component when the drop ended (the
majority lost), when they had a primary component of two again, the longest gap between two
successful commits of either writer, and how long node 2 took to be a synced member again after
the drop ended (up to 60 s).
"""
import os
import statistics
import subprocess
import sys
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
cluster, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
isolated = float(sys.argv[3]) if len(sys.argv) > 3 else 25.0
whole_cut = os.environ.get("ISOLATION", "whole") == "whole"
table = "arm_galera_isolation"
ports = {int(f[0]): [int(p) for p in f[1:]] for f in (l.split() for l in open(f"{cluster}/ports"))}
gmcast = {n: p[1] for n, p in ports.items()}  # the group communication port of each node


def sql(node, statement, timeout=120):
    """Runs statement on node; its output, None when it failed."""
    try:
        r = subprocess.run(["mariadb", "--no-defaults", f"--socket={cluster}/node{node}/mysqld.sock",
                            "-uroot", "-N", "-e", statement],
                           capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout if r.returncode == 0 else None


def status(node):
    """(cluster status, cluster size, local state) of node; None when it does not answer."""
    out = sql(node, "SHOW STATUS WHERE Variable_name IN ('wsrep_cluster_status', "
                    "'wsrep_cluster_size', 'wsrep_local_state_comment')", timeout=2)
    if out is None:
        return None
    v = dict(line.split("\t", 1) for line in out.strip().splitlines())
    return v.get("wsrep_cluster_status"), int(v.get("wsrep_cluster_size", 0)), v.get("wsrep_local_state_comment")


def whole():
    return all(status(n) == ("Primary", 3, "Synced") for n in (1, 2, 3))


def nft(script):
    subprocess.run(["nft", "-f", "-"], input=script, text=True, check=True)


def isolate():
    """Drops every packet of node 2's group communication: to and from its own port, on the
    connections it opened to the others' ports (their local ports, read from ss), and the new
    connections it tries to open to them meanwhile (nodes 1 and 3 keep theirs to each other)."""
    pid = open(f"{cluster}/node2/mysqld.pid").read().strip()
    others = {gmcast[1], gmcast[3]}
    own = {gmcast[2]}
    ss = subprocess.run(["ss", "-tnpH"], capture_output=True, text=True, check=True).stdout
    for line in ss.splitlines():
        f = line.split()
        if whole_cut and len(f) >= 6 and f"pid={pid}," in line and int(f[4].rsplit(":", 1)[1]) in others:
            own.add(int(f[3].rsplit(":", 1)[1]))
    ps = ", ".join(map(str, sorted(own)))
    new = (f'oifname "lo" tcp dport {{ {gmcast[1]}, {gmcast[3]} }} tcp flags & (syn | ack) == syn drop'
           if whole_cut else "")
    nft(f"""table inet {table} {{
  chain out {{
    type filter hook output priority 0; policy accept;
    oifname "lo" tcp sport {{ {ps} }} drop
    oifname "lo" tcp dport {{ {ps} }} drop
    {new}
  }}
}}
""")


def release():
    subprocess.run(["nft", "delete", "table", "inet", table], capture_output=True)


class Writer(threading.Thread):
    """Commits a row every 100 ms on node; keeps the times of the commits that succeeded."""

    def __init__(self, node):
        super().__init__(daemon=True)
        self.node, self.commits, self.stop = node, [], False

    def run(self):
        while not self.stop:
            began = time.monotonic()
            if sql(self.node, f"INSERT INTO arm_isolation.w (node) VALUES ({self.node})") is not None:
                self.commits.append(time.monotonic())
            time.sleep(max(0.0, began + 0.1 - time.monotonic()))

    def longest_pause(self):
        c = self.commits
        return max((b - a for a, b in zip(c, c[1:])), default=float("inf"))


class Watcher(threading.Thread):
    """Reads the status of a node every 250 ms: (time, status or None)."""

    def __init__(self, node):
        super().__init__(daemon=True)
        self.node, self.seen, self.stop = node, [], False

    def run(self):
        while not self.stop:
            self.seen.append((time.monotonic(), status(self.node)))
            time.sleep(0.25)

    def last_before(self, t):
        return next((s for at, s in reversed(self.seen) if at <= t), None)


def one_run():
    writers = [Writer(1), Writer(3)]
    watchers = {n: Watcher(n) for n in (1, 2, 3)}
    for t in writers + list(watchers.values()):
        t.start()
    time.sleep(3)
    start = time.monotonic()
    isolate()
    try:
        time.sleep(isolated)
        end = time.monotonic()
    finally:
        release()
    rejoined = None
    while time.monotonic() < end + 60:
        if whole():
            rejoined = time.monotonic() - end
            break
        time.sleep(0.25)
    time.sleep(2)
    for t in writers + list(watchers.values()):
        t.stop = True
    for t in writers + list(watchers.values()):
        t.join()
    # The majority is lost when node 1 or node 3 was still out of a primary component when the
    # drop ended; otherwise, the first moment both were in a primary component of two.
    majority = [watchers[n].last_before(end) for n in (1, 3)]
    lost = not all(s is not None and s[0] == "Primary" for s in majority)
    both = None
    for at, _ in watchers[1].seen:
        if start <= at <= end and all((s := watchers[n].last_before(at)) and s[0] == "Primary" and s[1] == 2
                                      for n in (1, 3)):
            both = at - start
            break
    node2 = watchers[2].last_before(end)
    return {
        "lost": lost,
        "primary_of_two_at": both,
        "pause": max(w.longest_pause() for w in writers),
        "pauses": [w.longest_pause() for w in writers],
        "rejoined": rejoined,
        "node2_at_end": node2,
        "majority_at_end": majority,
    }


def fmt(x):
    return "-" if x is None else f"{x:.1f}"


def main():
    sql(1, "CREATE DATABASE IF NOT EXISTS arm_isolation; CREATE TABLE IF NOT EXISTS arm_isolation.w "
           "(id BIGINT AUTO_INCREMENT PRIMARY KEY, node INT, at TIMESTAMP(6) DEFAULT CURRENT_TIMESTAMP(6))")
    results, restarts = [], 0
    for i in range(1, runs + 1):
        for _ in range(120):
            if whole():
                break
            time.sleep(0.5)
        else:
            restarts += 1
            print(f"run {i}: the cluster is not whole, started anew", flush=True)
            # Stopped first, node 1 last: it is the most advanced, and starts the cluster again.
            subprocess.run([f"{root}/scripts/galera", "stop", cluster], check=True)
            subprocess.run([f"{root}/scripts/galera", "start", cluster], check=True, stdout=subprocess.DEVNULL)
        r = one_run()
        results.append(r)
        print(f"run {i}: majority {'LOST' if r['lost'] else 'kept'} (at the end {r['majority_at_end']}), "
              f"primary of two after {fmt(r['primary_of_two_at'])} s, longest pause {fmt(r['pause'])} s "
              f"(node 1 {fmt(r['pauses'][0])}, node 3 {fmt(r['pauses'][1])}), node 2 at the end {r['node2_at_end']}, "
              f"rejoined after {fmt(r['rejoined'])} s", flush=True)
    pauses = [r["pause"] for r in results]
    rejoins = [r["rejoined"] for r in results if r["rejoined"] is not None]
    lost = sum(r["lost"] for r in results)
    print(f"summary\t{len(results)}\t{lost}\t{statistics.median(pauses):.1f}\t{max(pauses):.1f}\t"
          f"{fmt(statistics.median(rejoins)) if rejoins else '-'}\t{fmt(max(rejoins)) if rejoins else '-'}\t"
          f"{len(results) - len(rejoins)}\t{restarts}", flush=True)


main()
