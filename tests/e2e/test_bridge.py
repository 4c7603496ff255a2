"""The command handler in the built program: a stored spa server (the fixture on 127.0.0.1) calls
commands straight through the shell's invoke and gets answers, refusals by permission, not-found
texts and argument refusals; a frame of another site cannot reach the program; and the program's
own settings window is filled from read_settings. Page texts are read back through the X
clipboard (select all, copy)."""

import hashlib
import html
import json
import os
import pathlib
import unittest

from harness import SETTINGS, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")

DEVICE = "QUẦY-THỬ-BRIDGE"
IDENTIFIER_PREFIX = "kelvaro-may-tinh:"


# Calls through the shell's invoke directly, so that nothing of the bridge script stands between
# the page and the handler; answers and refusals come back as {ok: value} or {err: value}.
OUTCOME = """
async function outcome(name, args) {
  try {
    return {ok: await window.__orvaneShell.invoke(name, args === undefined ? {} : args)};
  } catch (e) {
    return {err: (e instanceof Error) ? 'Error: ' + e.message : e};
  }
}
"""


def expected_identifier():
    """The identifier computed here independently: the machine id, else the device name."""
    source = None
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            source = pathlib.Path(path).read_text(encoding="utf-8").strip() or None
        except OSError:
            source = None
        if source:
            break
    source = (source or DEVICE).lower()
    return hashlib.sha256((IDENTIFIER_PREFIX + source).encode("utf-8")).hexdigest()[:32]


def expected_system():
    product = None
    for path in ("/etc/os-release", "/usr/lib/os-release"):
        try:
            lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
        except OSError:
            continue
        for line in lines:
            if line.startswith("PRETTY_NAME="):
                product = line[len("PRETTY_NAME="):].strip("\"'") or None
        break
    return "%s (bản dựng %s)" % (product or "Linux", os.uname().release)


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the built program")
class BridgeTest(unittest.TestCase):
    def session(self):
        return open_session(self, PROGRAM, env={"COMPUTERNAME": DEVICE})

    def store_server(self, s, settings=None):
        s.write_file(s.config_home / SETTINGS, json.dumps(settings or {
            "server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))

    def test_server_page_gets_answers_and_refusals(self):
        s = self.session()
        self.store_server(s)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", "<script>" + OUTCOME + """
window.addEventListener('load', async () => {
  const seen = {bridge: typeof window.OrvaneDesktop};
  seen.information = await outcome('desktop_information');
  seen.information_with_junk = await outcome('desktop_information', [1, 2]);
  seen.read_settings = await outcome('read_settings');
  seen.connect_server = await outcome('connect_server', {address: 'spa.example'});
  seen.save_settings = await outcome('save_settings', {settings: {print_directly: false}});
  seen.test_print = await outcome('test_print');
  seen.made_up = await outcome('khong_co_lenh_nay');
  seen.capital = await outcome('Desktop_information');
  seen.blank = await outcome(' desktop_information');
  seen.longer = await outcome('desktop_informations');
  seen.external_missing = await outcome('open_external', {});
  seen.external_number = await outcome('open_external', {address: 42});
  seen.external_script = await outcome('open_external', {address: 'javascript:alert(1)'});
  if (window.OrvaneDesktop) seen.through_object = await OrvaneDesktop.information();
  report('ket-qua', seen);
});
</script>"""))
        s.start()
        seen = s.wait_report("ket-qua")

        information = seen["information"]["ok"]
        self.assertEqual(list(information), ["device_identifier", "device_name",
                                             "operating_system", "application_version"])
        self.assertRegex(information["device_identifier"], "^[0-9a-f]{32}$")
        self.assertEqual(information["device_identifier"], expected_identifier())
        self.assertEqual(information["device_name"], DEVICE)
        self.assertEqual(information["operating_system"], expected_system())
        self.assertEqual(information["application_version"], "1.1.0")
        self.assertEqual(seen["information_with_junk"], {"ok": information})
        if seen["bridge"] == "object":
            self.assertEqual(seen["through_object"], information)

        self.assertEqual(seen["read_settings"], {"err": "Command read_settings not allowed by ACL"})
        self.assertEqual(seen["connect_server"], {"err": "Command connect_server not allowed by ACL"})
        self.assertEqual(seen["save_settings"], {"err": "Command save_settings not allowed by ACL"})
        self.assertEqual(seen["test_print"], {"err": "Command test_print not allowed by ACL"})
        # A name that is no command never reaches the program, and a server learns no more.
        self.assertEqual(seen["made_up"], {"err": "Command khong_co_lenh_nay not allowed by ACL"})
        self.assertEqual(seen["capital"], {"err": "Command Desktop_information not allowed by ACL"})
        self.assertEqual(seen["blank"], {"err": "Command  desktop_information not allowed by ACL"})
        self.assertEqual(seen["longer"], {"err": "Command desktop_informations not allowed by ACL"})
        self.assertEqual(seen["external_missing"], {
            "err": "invalid args `address` for command `open_external`: command open_external "
                   "missing required key address"})
        self.assertEqual(seen["external_number"], {
            "err": "invalid args `address` for command `open_external`: invalid type: integer "
                   "`42`, expected a string"})
        self.assertEqual(seen["external_script"], {"ok": None})
        # Nothing was adopted, saved or opened on the way.
        self.assertEqual(json.loads((s.config_home / SETTINGS).read_text(encoding="utf-8")),
                         {"server_address": s.server.origin, "receipt_printer": None,
                          "print_directly": True})
        self.assertFalse([r for r in s.server.requests if r.path.startswith("/tai-ung-dung")])
        s.assert_running()

    def test_a_frame_of_another_origin_cannot_call(self):
        s = self.session()
        self.store_server(s)
        # A sandboxed frame has an origin of its own (opaque), and it passes the navigation
        # policy whatever frames of other sites may do.
        frame = s.server.page("Khung", "<script>" + OUTCOME + """
window.addEventListener('load', async () => {
  const seen = {shell: typeof window.__orvaneShell, bridge: typeof window.OrvaneDesktop,
                top: window.top === window, origin: window.origin};
  try {
    seen.parent = typeof parent.__orvaneShell.invoke;
  } catch (e) {
    seen.parent = e.name;
  }
  seen.post = typeof window.__orvanePost;
  const handlers = window.webkit && window.webkit.messageHandlers;
  seen.handler = typeof (handlers && handlers.orvane);
  // The channel's events on the frame's own document reach nothing.
  seen.event = await new Promise(done => {
    document.addEventListener('orvane-tra-loi', event => done(String(event.detail)));
    document.dispatchEvent(new CustomEvent('orvane-goi',
                                           {detail: '1:{"c":"desktop_information","a":{}}'}));
    setTimeout(() => done('khong'), 3000);
  });
  report('khung', seen);
});
</script>""")
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe sandbox="allow-scripts" srcdoc="%s"></iframe>""" % html.escape(frame, quote=True)))
        s.start()
        seen = s.wait_report("khung")
        self.assertEqual(seen["shell"], "undefined")
        self.assertEqual(seen["bridge"], "undefined")
        self.assertFalse(seen["top"])
        self.assertEqual(seen["origin"], "null")
        self.assertEqual(seen["parent"], "SecurityError")
        # No way at all to send the program a message.
        self.assertEqual(seen["post"], "undefined")
        self.assertEqual(seen["handler"], "undefined")
        self.assertEqual(seen["event"], "khong")
        s.assert_running()

    def test_the_settings_window_is_filled_from_read_settings(self):
        s = self.session()
        self.store_server(s)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", "<script>" + OUTCOME + """
window.addEventListener('load', async () => {
  report('mo-cai-dat', await outcome('open_settings'));
});
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("mo-cai-dat"), {"ok": None})
        window = s.wait_windows("Cài đặt ứng dụng Orvane")[0]
        footer = "Ứng dụng Orvane bản 1.1.0 · Tên máy: " + DEVICE
        s.focus(window)
        s.wait_text(window, footer)
        s.assert_running()


if __name__ == "__main__":
    unittest.main()
