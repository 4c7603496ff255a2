"""Frames and the top-level navigation handler, end to end on the test host (shell_host.cpp):
a second fixture server plays another site. The host refuses every address containing
"chan-lai" and writes each question it is asked to a file, so the tests see exactly what
reached the handler."""

import json
import os
import socket
import unittest

from harness import FOLLOW_SCRIPT, FixtureServer, open_session

HOST = os.environ.get("ORVANE_SHELL_HOST", "")


def unused_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@unittest.skipUnless(HOST, "ORVANE_SHELL_HOST names the built test host")
class FramesTest(unittest.TestCase):
    def setUp(self):
        self.other = FixtureServer()
        self.addCleanup(self.other.close)
        self.s = open_session(self, HOST)
        self.asked_log = self.s.root / "da-hoi.txt"
        self.s.extra_env.update({"ORVANE_TEST_URL": self.s.server.url("/spa.html"),
                                 "ORVANE_TEST_NAVIGATIONS": str(self.asked_log)})

    def asked(self):
        try:
            return self.asked_log.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def redirect(self, server, path, target):
        server.add_route(path, lambda request: (302, {"Location": target}, b""))

    def test_cross_origin_frames_load_without_asking_the_handler(self):
        s, other = self.s, self.other
        s.server.add_page("/spa.html", s.server.page(None, """
<iframe src="%s"></iframe>
<iframe src="/chuyen-khung"></iframe>
<iframe src="%s"></iframe>""" % (other.url("/chan-lai-khung.html"), other.url("/chan-lai-thu.html"))))
        self.redirect(s.server, "/chuyen-khung", other.url("/chan-lai-dich-khung.html"))
        # Inside the frame: a link of the frame's own, followed in the frame.
        other.add_page("/chan-lai-khung.html", s.server.page(None, """
<a id="tiep" href="/chan-lai-khung-2.html">tiếp</a><script>
report('khung', {href: location.href, top: window.top === window}).then(() => {
  document.getElementById('tiep').click();
});
</script>"""))
        other.add_page("/chan-lai-khung-2.html", s.server.page(None, """<script>
report('khung-2', location.href);
</script>"""))
        other.add_page("/chan-lai-dich-khung.html", s.server.page(None, """<script>
report('khung-chuyen', location.href);
</script>"""))
        # An address that is not a web page is asked at once, whichever frame it comes from.
        other.add_page("/chan-lai-thu.html", s.server.page(None, """<script>
window.addEventListener('load', () => {
  window.giu = 'con';
  location.href = 'mailto:chan-lai@spa.example';
  setTimeout(() => report('khung-thu', {href: location.href, kept: window.giu === 'con'}), 1000);
});
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("khung"),
                         {"href": other.url("/chan-lai-khung.html"), "top": False})
        self.assertEqual(s.wait_report("khung-2"), other.url("/chan-lai-khung-2.html"))
        self.assertEqual(s.wait_report("khung-chuyen"), other.url("/chan-lai-dich-khung.html"))
        self.assertEqual(s.wait_report("khung-thu"),
                         {"href": other.url("/chan-lai-thu.html"), "kept": True})
        self.assertEqual(self.asked(), ["yes " + s.server.url("/spa.html"),
                                        "no mailto:chan-lai@spa.example"])

    def test_refused_top_level_navigations_keep_the_page(self):
        s, other = self.s, self.other
        dead = "http://127.0.0.1:%d/chan-lai-chet" % unused_port()
        s.server.add_page("/spa.html", s.server.page(None, """
<form method="post" action="%s"><input name="a" value="1"></form>
<script>
// pageshow: also when the page comes back from the engine's back-forward cache.
window.addEventListener('pageshow', async () => {
  if (sessionStorage.getItem('da-qua')) {
    report('quay-lai', location.href);
    return;
  }
  sessionStorage.setItem('da-qua', '1');
  window.giu = 'con';
  follow(%s);
  await pause(1000);
  location.href = '/chuyen';
  await pause(1000);
  document.forms[0].submit();
  await pause(1000);
  follow(%s);
  await pause(1000);
  await report('van-o-day', {href: location.href, kept: window.giu === 'con'});
  follow('/tiep.html');
});
</script>""" % (other.url("/chan-lai-gui"), json.dumps(other.url("/chan-lai.html")),
                 json.dumps(dead)), head=FOLLOW_SCRIPT))
        self.redirect(s.server, "/chuyen", other.url("/chan-lai-dich.html"))
        for path in ("/chan-lai.html", "/chan-lai-dich.html", "/chan-lai-gui"):
            other.add_page(path, s.server.page(
                None, "<script>report('ngoai', location.href)</script>"))
        # Back to the first page: it comes from history, and the handler is asked again.
        s.server.add_page("/tiep.html", s.server.page(None, """<script>
window.addEventListener('load', () => report('tiep', location.href).then(() => history.back()));
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("van-o-day"),
                         {"href": s.server.url("/spa.html"), "kept": True})
        self.assertEqual(s.wait_report("tiep"), s.server.url("/tiep.html"))
        self.assertEqual(s.wait_report("quay-lai"), s.server.url("/spa.html"))
        self.assertNotIn("ngoai", s.server.reports)
        self.assertEqual(self.asked(), [
            "yes " + s.server.url("/spa.html"),
            "no " + other.url("/chan-lai.html"),
            # A redirect is decided by where it ends.
            "no " + other.url("/chan-lai-dich.html"),
            "no " + other.url("/chan-lai-gui"),
            # No answer at all: still the handler's to decide, and no error page replaces ours.
            "no " + dead,
            "yes " + s.server.url("/tiep.html"),
            "yes " + s.server.url("/spa.html"),
        ])


if __name__ == "__main__":
    unittest.main()
