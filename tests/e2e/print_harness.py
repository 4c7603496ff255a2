"""Printing for the end-to-end tests: a CUPS server of the test's own (cupsd on a private socket,
cups-pdf queues writing PDFs into a temporary folder), receipt-roll printer descriptions, and the
wait for the PDFs a program prints.

    cups = CupsServer(); cups.start()
    cups.add_queue("RECEIPT", ppd_path)       # a cups-pdf queue with that description
    pdfs = cups.wait_pdfs(session, 1)         # once one PDF is there and no job is left
    cups.stop()

    cups.printed_document(pdf) -> what the program handed over for the job that wrote `pdf`

    pdf_text(pdf) -> its text, laid out;  pdf_fonts(pdf) -> the families of its fonts
    pdf_page_sizes(pdf) -> [(width, height)] in points
    keep_pdf(pdf, name) -> the copy kept among the artifacts, beside a PNG at 203 dpi
"""

import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import time

from harness import artifacts_dir, stop_process

STOCK_PPD = pathlib.Path("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")
CUPS_PDF_CONFIG_DIR = pathlib.Path("/etc/cups")  # compiled into cups-pdf

# An 80 mm receipt roll, cut at 200 mm, in PostScript points.
ROLL = "X80MMY200MM"
ROLL_POINTS = (227, 567)


def receipt_ppd(stock, roll=ROLL, points=ROLL_POINTS, label="Cuon 80 mm"):
    """The stock cups-pdf description with a receipt roll (an 80 mm one unless told otherwise)
    added and made the default paper."""
    lines = []
    for line in stock.splitlines():
        for key in ("PageSize", "PageRegion", "ImageableArea", "PaperDimension"):
            if line == "*Default%s: A4" % key:
                line = "*Default%s: %s" % (key, roll)
        lines.append(line)
        width, height = points
        code = '"<</PageSize[%d %d]/ImagingBBox null>>setpagedevice"' % (width, height)
        if line.startswith("*PageSize A4/"):
            lines.append("*PageSize %s/%s: %s" % (roll, label, code))
        elif line.startswith("*PageRegion A4/"):
            lines.append("*PageRegion %s/%s: %s" % (roll, label, code))
        elif line.startswith("*ImageableArea A4/"):
            lines.append('*ImageableArea %s/%s: "0 0 %d %d"' % (roll, label, width, height))
        elif line.startswith("*PaperDimension A4/"):
            lines.append('*PaperDimension %s/%s: "%d %d"' % (roll, label, width, height))
    return "\n".join(lines) + "\n"


class CupsServer:
    """cupsd in the foreground with its own configuration, spool and logs, reached through a
    unix socket; every queue prints through cups-pdf into `out`."""

    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="orvane-cups-"))
        self.root.chmod(0o755)
        self.socket = self.root / "cups.sock"
        self.out = self.root / "out"
        # cups-pdf reads /etc/cups/cups-pdf-<name>.conf for a queue whose device is cups-pdf:/<name>.
        self.pdf_name = "orvanethu%d" % os.getpid()
        self.pdf_config = CUPS_PDF_CONFIG_DIR / ("cups-pdf-%s.conf" % self.pdf_name)
        self._process = None
        for name in ("conf", "spool", "cache", "state", "log", "out", "pdf-spool"):
            (self.root / name).mkdir()
            (self.root / name).chmod(0o755)
        # Filters run as the lp user and write here.
        (self.root / "tmp").mkdir()
        (self.root / "tmp").chmod(0o1777)

    def env(self):
        return {**os.environ, "CUPS_SERVER": str(self.socket)}

    def start(self):
        conf = self.root / "conf"
        (conf / "cups-files.conf").write_text("\n".join([
            "ServerRoot %s" % conf, "RequestRoot %s" % (self.root / "spool"),
            "CacheDir %s" % (self.root / "cache"), "StateDir %s" % (self.root / "state"),
            "TempDir %s" % (self.root / "tmp"), "Printcap %s" % (self.root / "printcap"),
            "ErrorLog %s" % (self.root / "log" / "error_log"),
            "AccessLog %s" % (self.root / "log" / "access_log"),
            "PageLog %s" % (self.root / "log" / "page_log"), "SystemGroup root", ""]))
        (conf / "cupsd.conf").write_text("\n".join([
            "LogLevel debug", "Listen %s" % self.socket, "Browsing Off", "WebInterface No",
            # A failed job must not stop the queue for the tests after it.
            "ErrorPolicy abort-job",
            # The documents as the program handed them over, to read their text.
            "PreserveJobFiles Yes",
            "<Location />", "  Order allow,deny", "  Allow all", "</Location>",
            "<Policy default>", "  <Limit All>", "    Order deny,allow", "  </Limit>",
            "</Policy>", ""]))
        self.pdf_config.write_text("\n".join([
            "Out %s" % self.out, "AnonDirName %s" % self.out,
            "Spool %s" % (self.root / "pdf-spool"), "Log %s" % (self.root / "log"),
            # The job's number in every file name, to find the document it was made from.
            "Label 2", "LogType 3", ""]))
        log = open(self.root / "log" / "cupsd.out", "wb")
        self._process = subprocess.Popen(
            ["cupsd", "-f", "-c", str(conf / "cupsd.conf"), "-s", str(conf / "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        deadline = time.monotonic() + 20
        while not self._answers():
            if self._process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("cupsd did not start:\n" + self.log_tail())
            time.sleep(0.2)

    def _answers(self):
        return self.socket.exists() and subprocess.run(
            ["lpstat", "-r"], env=self.env(), capture_output=True).returncode == 0

    def run(self, *command):
        done = subprocess.run(list(command), env=self.env(), capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("%s failed: %s%s" % (command, done.stdout, done.stderr))
        return done.stdout

    def add_queue(self, name, ppd):
        self.run("lpadmin", "-p", name, "-v", "cups-pdf:/" + self.pdf_name, "-E", "-P", str(ppd))

    def reset(self, names):
        """Every queue enabled and accepting, no jobs left, no PDF in `out`."""
        self.run("cancel", "-a", "-x")
        for name in names:
            self.run("cupsenable", name)
            self.run("cupsaccept", name)
        for pdf in self.out.glob("*"):
            pdf.unlink()

    def jobs(self, name):
        return self.run("lpstat", "-o", name).strip()

    def pdfs(self):
        return sorted(self.out.glob("*.pdf")) if self.out.exists() else []

    def wait_pdfs(self, session, count, timeout=60):
        """The PDFs once at least `count` are there and no job is still writing one. Fails with a
        screenshot, the program's output and the print system's logs when they do not come, and
        at once when the program ends."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pdfs = self.pdfs()
            if len(pdfs) >= count and self.run("lpstat", "-o") == "":
                return pdfs
            session.assert_running()
            time.sleep(0.25)
        shot = session.screenshot("no-pdf")
        raise AssertionError("%d PDF(s), not %d, within %d s (screenshot %s)\n%s\n%s" % (
            len(self.pdfs()), count, timeout, shot, session.output()[-3000:],
            self.log_tail()[-4000:]))

    def printed_document(self, pdf):
        """The document the program handed over for the job that wrote `pdf`. The queue's
        conversion to PostScript and back turns the fonts of the engine's PDFs into glyphs
        without text (every letter outside Latin-1, or all of them, by the conversion chosen),
        so a printed PDF is looked at and measured, and its document is read."""
        job = re.search(r"job_(\d+)\.pdf$", pdf.name)
        if job is None:
            raise AssertionError("%s names no job" % pdf.name)
        return self.root / "spool" / ("d%05d-001" % int(job.group(1)))

    def log_tail(self):
        text = ""
        for path in sorted((self.root / "log").glob("*")):
            try:
                text += "== %s\n%s\n" % (path.name, path.read_text(errors="replace")[-3000:])
            except OSError:
                pass
        return text

    def stop(self):
        if self._process is not None and self._process.poll() is None:
            stop_process(self._process)
        self.pdf_config.unlink(missing_ok=True)
        shutil.rmtree(self.root, ignore_errors=True)


def cups_unavailable():
    if os.geteuid() != 0:
        return "cupsd runs the cups-pdf backend as root only when started by root"
    for tool in ("cupsd", "lpadmin", "pdftotext", "pdfinfo", "xdotool", "gs"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    if not STOCK_PPD.exists() or not pathlib.Path("/usr/lib/cups/backend/cups-pdf").exists():
        return "printer-driver-cups-pdf is not installed"
    return None


def pdf_text(pdf):
    return subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True,
                          check=True).stdout


def pdf_fonts(pdf):
    """The fonts' names without their subset tags and styles: {"DejaVuSans"}."""
    listing = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True,
                             check=True).stdout.splitlines()[2:]
    return {re.sub(r"^[A-Z]{6}\+", "", line.split()[0]).split("-")[0] for line in listing}


def pdf_page_sizes(pdf):
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", str(pdf)], capture_output=True,
                          text=True, check=True).stdout
    return [(float(width), float(height)) for width, height in
            re.findall(r"Page +\d+ size:\s+([\d.]+) x ([\d.]+) pts", info)]


def keep_pdf(pdf, name):
    """A copy among the artifacts, with a PNG at a thermal head's 203 dpi beside it."""
    kept = artifacts_dir() / (name + ".pdf")
    shutil.copyfile(pdf, kept)
    subprocess.run(["pdftoppm", "-r", "203", "-png", "-singlefile", str(kept),
                    str(kept.with_suffix(""))], check=True)
    return kept
