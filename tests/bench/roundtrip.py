#!/usr/bin/env python3
"""Round trips of page calls through the real engine, shell and command handler, under Xvfb:
1,000 sequential calls of read_settings from a local page, then 1,000 of desktop_information,
each timed with performance.now(). Prints the median, the 99th percentile and the mean.

    tests/bench/roundtrip.py build-dir/bin/roundtrip_host
"""

import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from harness import Session  # noqa: E402

CALLS = 1000
WARM_UP = 50

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Đo</title></head><body><script>
async function measure(command, count) {
  for (let i = 0; i < %(warm)d; ++i) await window.__orvaneShell.invoke(command, {});
  const times = [];
  const started = performance.now();
  for (let i = 0; i < count; ++i) {
    const t0 = performance.now();
    await window.__orvaneShell.invoke(command, {});
    times.push(performance.now() - t0);
  }
  const total = performance.now() - started;
  times.sort((a, b) => a - b);
  return {median: times[Math.floor(count / 2)], p99: times[Math.ceil(count * 0.99) - 1],
          mean: total / count, max: times[count - 1]};
}
// The engine coarsens the clock; the step shows how far single round trips can be resolved.
function clock_step() {
  let step = Infinity;
  for (let i = 0; i < 5; ++i) {
    const t0 = performance.now();
    let t1 = t0;
    while (t1 === t0) t1 = performance.now();
    step = Math.min(step, t1 - t0);
  }
  return step;
}
window.addEventListener('load', async () => {
  const figures = {clock_step: clock_step()};
  try {
    figures.read_settings = await measure('read_settings', %(calls)d);
    figures.desktop_information = await measure('desktop_information', %(calls)d);
  } catch (e) {
    figures.error = String(e);
  }
  document.title = JSON.stringify(figures);
});
</script></body></html>""" % {"warm": WARM_UP, "calls": CALLS}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    host = pathlib.Path(sys.argv[1]).resolve()
    with Session(host, name="roundtrip") as s:
        page = s.write_file(s.root / "do-toc-do.html", PAGE)
        s.start([str(page)])
        code = s.wait_exit(timeout=600)
        lines = [line for line in s.output().splitlines() if line.startswith("{")]
        if code != 0 or not lines:
            sys.exit("the host ended with %s\n%s" % (code, s.output()[-4000:]))
    figures = json.loads(lines[-1])
    if "error" in figures:
        sys.exit("a call failed: " + figures["error"])
    print("%d sequential calls each, after %d to warm up; milliseconds (clock step %.3f, so "
          "single calls are rounded to it; the mean is total time / calls)" % (
              CALLS, WARM_UP, figures["clock_step"]))
    for command in ("read_settings", "desktop_information"):
        f = figures[command]
        print("  %-20s median %.3f  p99 %.3f  mean %.3f  max %.3f" % (
            command, f["median"], f["p99"], f["mean"], f["max"]))


if __name__ == "__main__":
    main()
