// End-to-end scans of mail that the real tools write at test time: MIME messages of mpack (base64
// attachments, a text part beside them), uuencoded files of uuencode (both forms), an mbox database built
// from such messages (">From " quoting, a ZIP attachment taken apart in turn), a quoted-printable part;
// the switches that choose plain mail and mail databases; text that only resembles mail; cut messages.
#include "tests/e2e/container_run_fixture.h"

namespace {


class MailRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"mpack", "uuencode", "zip"}; }
  std::vector<std::string> ScanOptions() const override { return {"/*"}; }
  // Whether some report line names an object that starts with name.
  bool Mentions(const std::string& name) const {
    for (const std::string& line : Lines())
      if (line.rfind(name, 0) == 0) return true;
    return false;
  }
  // Plain messages, uuencoded files and an mbox database of four messages, all from the tools.
  void MakeMail() const {
    Write("t/eicar.com", kEicar);
    Write("t/clean.txt", "nothing to see\n");
    Write("t/desc.txt", "See the file attached.\n");
    // A quoted-printable part: "=58" is the first letter, a soft break splits the line.
    Write("t/qp.eml", "From: a@example.com\nTo: b@example.com\nSubject: qp\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=\"outer\"\n\n--outer\n"
                      "Content-Type: multipart/alternative; boundary=\"inner\"\n\n--inner\n"
                      "Content-Type: text/plain\n\nhello\n--inner\nContent-Type: application/octet-stream; name=\"q.com\"\n"
                      "Content-Transfer-Encoding: quoted-printable\n\n=58" + kEicar.substr(1, 30) + "=\n" +
                      kEicar.substr(31) + "\n--inner--\n--outer--\n");
    ASSERT_EQ(Sh("mpack -s one -o att.eml eicar.com && mpack -s two -d desc.txt -o text.eml eicar.com &&"
                 "uuencode eicar.com eicar.com > eicar.uue && uuencode -m eicar.com e64.com > e64.uue &&"
                 "zip -q e.zip eicar.com && mpack -s three -o m3.eml e.zip && mpack -s four -o m4.eml clean.txt &&"
                 "mpack -s clean -o clean.eml clean.txt &&"
                 "{ echo 'From a@example.com Thu Dec 24 07:00:00 2026'; cat m4.eml; echo;"
                 "  echo 'From a@example.com Thu Dec 24 07:00:01 2026'; printf 'From: a@b\\nTo: c@d\\nSubject: uu\\n\\nHello\\n>From me\\n';"
                 "  uuencode eicar.com uu.com; echo;"
                 "  echo 'From a@example.com Thu Dec 24 07:00:02 2026'; sed 's/^From />From /' text.eml; echo;"
                 "  echo 'From a@example.com Thu Dec 24 07:00:03 2026'; cat m3.eml; } > mail.mbox &&"
                 "rm eicar.com e.zip m3.eml m4.eml desc.txt"),
              0);
  }
};

// The test file is found in every form of mail, under the entry's own name.
TEST_F(MailRun, TheTestFileIsFoundInMessagesAndMailboxes) {
  MakeMail();
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* entry : {"att.eml/eicar.com", "text.eml/eicar.com", "eicar.uue/eicar.com", "e64.uue/e64.com",
                            "qp.eml/q.com", "mail.mbox/message2/uu.com", "mail.mbox/message3/eicar.com",
                            "mail.mbox/message4/e.zip/eicar.com"})
    EXPECT_TRUE(HasLine(std::string(entry) + "\tinfected: EICAR-Test-File")) << entry << "\n" << Report();
  EXPECT_TRUE(HasLine("att.eml\tarchive: Mail")) << Report();
  EXPECT_TRUE(HasLine("mail.mbox\tarchive: Mailbox")) << Report();
  EXPECT_TRUE(HasLine("mail.mbox/message4/e.zip\tarchive: ZIP")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.", 0) == 0 || line.rfind("mail.mbox/message1", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
}

// /MP- leaves plain mail unopened, /MD- mail databases; the other kind is still opened.
TEST_F(MailRun, SwitchesChoosePlainMailAndDatabases) {
  MakeMail();
  Scan({"/Y", "/MP-"});
  EXPECT_FALSE(Mentions("att.eml")) << Report();
  EXPECT_FALSE(Mentions("eicar.uue")) << Report();
  EXPECT_TRUE(HasLine("mail.mbox/message3/eicar.com\tinfected: EICAR-Test-File")) << Report();
  Scan({"/Y", "/MD-"});
  EXPECT_FALSE(Mentions("mail.mbox")) << Report();
  EXPECT_TRUE(HasLine("att.eml/eicar.com\tinfected: EICAR-Test-File")) << Report();
}

// Text that only looks a little like mail is no mail; cut messages end with their lines, whatever was
// complete before the cut is still scanned, and nothing hangs.
TEST_F(MailRun, LookalikesAndCutMessages) {
  MakeMail();
  Write("t/notes.txt", "name: thing\nversion: 2\ndate: today\n\nFrom here on\n");
  Write("t/letter.txt", "From here on we go\nTo: the end\n");
  Write("t/begin.txt", "begin 644\nnot uuencoded at all\n");
  Write("t/headers.yml", "from: x\nto: y\n  - list item\nnot a header line\n");
  const std::string box = Read("t/mail.mbox"), text = Read("t/text.eml");
  Write("t/cut.mbox", box.substr(0, box.size() - 150));
  Write("t/cut.eml", text.substr(0, text.size() - 40));
  Write("t/cutb.eml", text.substr(0, text.find("Content-MD5")));
  Write("t/cutuu.uue", Read("t/eicar.uue").substr(0, 40));
  const int code = Scan({"/Y", "/O"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* name : {"notes.txt", "letter.txt", "begin.txt", "headers.yml"})
    EXPECT_TRUE(HasLine(std::string(name) + "\tok.")) << name << "\n" << Report();
  EXPECT_EQ(Report().find("unknown format"), std::string::npos) << Report();
  EXPECT_TRUE(HasLine("cut.mbox/message3/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("cut.eml\tarchive: Mail")) << Report();
  EXPECT_TRUE(HasLine("cutb.eml\tarchive: Mail")) << Report();
  EXPECT_TRUE(HasLine("cutuu.uue\tarchive: Mail")) << Report();
}

// Two thousand files, each uuencoded by uuencode and the blocks one after the other (the test file near
// the end), as a bare uuencoded file, as the text of a plain message, as the text part of a MIME message
// before two attachments and after another text part, in two messages of an mbox, and cut inside its last
// block: every block is handed out once, in the file's order, under its "begin" line's name, the part
// after the blocks too, and the test file is found (the walk goes on from the last block's "end" line
// rather than from the text's start). The cut file is corrupted, with every block scanned as far as it goes.
TEST_F(MailRun, ManyUuencodedBlocksEachHandedOutOnce) {
  constexpr int kBlocks = 2000, kEicarAt = 1990;
  std::vector<std::string> names;
  std::string list;
  for (int i = 0; i < kBlocks; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, i == kEicarAt ? "f%04d.com" : "f%04d.txt", i);
    names.push_back(name);
    list += names.back() + "\n";
    // Sizes from one line to several pieces of the reader.
    Write("t/" + names.back(), i == kEicarAt ? kEicar : std::string(1 + (i * 7919) % (i % 97 == 0 ? 70000 : 900), char('a' + i % 26)) + "\n");
  }
  Write("t/list", list);
  const std::string headers = "From: a@example.com\nTo: b@example.com\nSubject: blocks\n";
  ASSERT_EQ(Sh("while read f; do uuencode \"$f\" \"$f\"; done < list > many.uue && xargs rm < list && rm list &&"
               "head -c -50 many.uue > cut.uue"),
            0);
  const std::string blocks = Read("t/many.uue");
  Write("t/text.eml", headers + "\nThe files:\n" + blocks + "That was all.\n");
  Write("t/multi.eml", headers + "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                       "Content-Type: text/plain\n\nfirst\n--b\nContent-Type: text/plain\n\nThe files:\n" + blocks +
                       "--b\nContent-Type: application/octet-stream; name=\"next.com\"\n\nnext part\n"
                       "--b\nContent-Type: application/octet-stream; name=\"last.com\"\n\nlast part\n--b--\n");
  const std::string from = "From a@example.com Thu Dec 24 07:00:00 2026\n";
  Write("t/many.mbox", from + headers + "\nfiles\n" + blocks + "\n" + from + headers + "\nagain\n" + blocks);
  EXPECT_EQ(Scan({"/Y", "/O"}), 4) << Report();
  struct Case {
    std::string prefix;
    std::vector<std::string> before, after; // entries around the blocks
  } cases[] = {{"many.uue/", {}, {}},
               {"text.eml/", {"part1"}, {}},
               {"multi.eml/", {"part1", "part2"}, {"next.com", "last.com"}},
               {"many.mbox/message1/", {"part1"}, {}},
               {"many.mbox/message2/", {"part1"}, {}},
               {"cut.uue/", {}, {}}};
  for (const Case& c : cases) {
    std::vector<std::string> parts, expected = c.before;
    expected.insert(expected.end(), names.begin(), names.end());
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    for (const std::string& line : Lines())
      if (line.rfind(c.prefix, 0) == 0) parts.push_back(line.substr(c.prefix.size(), line.find('\t') - c.prefix.size()));
    EXPECT_EQ(parts, expected) << c.prefix;
    EXPECT_TRUE(HasLine(c.prefix + names[kEicarAt] + "\tinfected: EICAR-Test-File")) << c.prefix << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("cut.uue\tcorrupted.")) << Report();
  for (const char* whole : {"many.uue", "text.eml", "multi.eml", "many.mbox"})
    EXPECT_FALSE(HasLine(std::string(whole) + "\tcorrupted.")) << whole << "\n" << Report();
}

// The demo families travel in mail as they do in archives.
TEST_F(MailRun, DemoFamiliesInMail) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  ASSERT_EQ(Sh("cd ../spec && mpack -s demo -o ../t/demo.eml app_com.com && uuencode prep_com.com prep.com > ../t/demo.uue"), 0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("demo.eml/app_com.com\tinfected: Demo.Appender.COM")) << Report();
  EXPECT_TRUE(HasLine("demo.uue/prep.com\tinfected: Demo.Prepender.COM")) << Report();
}

}  // namespace

namespace {

class MailNamesRun : public MailRun {
 protected:
  std::vector<std::string> Tools() const override { return {"mpack", "zip", "python3"}; }
};

// Attachment names as mail writes them beyond name="...": Python's email package (RFC 2231 with a charset,
// continuations of a long name; RFC 2047 encoded words from email.header), and by hand the other forms
// (plain continuations, adjacent B words, Latin-1 percent bytes, a quoted name with ";" and an escaped
// quote). Each attachment is found under its decoded name.
TEST_F(MailNamesRun, EncodedAttachmentNames) {
  Write("t/eicar.com", kEicar);
  Write("t/names.py",
        "import sys\n"
        "from email.message import EmailMessage\n"
        "from email.header import Header\n"
        "from email.mime.multipart import MIMEMultipart\n"
        "from email.mime.application import MIMEApplication\n"
        "data = open('eicar.com', 'rb').read()\n"
        "m = EmailMessage()\n"
        "m['From'] = 'a@example.com'; m['To'] = 'b@example.com'; m['Subject'] = 'names'\n"
        "m.set_content('see the files')\n"
        "m.add_attachment(data, maintype='application', subtype='octet-stream', filename='caf\\u00e9.com')\n"
        "m.add_attachment(data, maintype='application', subtype='octet-stream', filename='x' * 90 + '.com')\n"
        "open('rfc2231.eml', 'w').write(m.as_string())\n"
        "m = MIMEMultipart()\n"
        "m['From'] = 'a@example.com'; m['To'] = 'b@example.com'; m['Subject'] = 'words'\n"
        "a = MIMEApplication(data)\n"
        "a.add_header('Content-Disposition', 'attachment', filename=Header('na\\u00efve eicar.com', 'utf-8').encode())\n"
        "m.attach(a)\n"
        "a = MIMEApplication(data)\n"
        "a.set_param('name', Header('gr\\u00fc\\u00dfe.com', 'iso-8859-1').encode())\n"
        "m.attach(a)\n"
        "open('rfc2047.eml', 'w').write(m.as_string())\n");
  ASSERT_EQ(Sh("python3 names.py && rm names.py"), 0);
  const std::string b64 = "WDVPIVAlQEFQWzRcUFpYNTQoUF4pN0NDKTd9JEVJQ0FSLVNUQU5EQVJELUFOVElWSVJVUy1URVNULUZJTEUhJEgrSCo=";
  std::string hand = "From: a@example.com\nTo: b@example.com\nSubject: by hand\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/mixed; boundary=\"=?b?q?x?=\"\n\n";
  for (const char* header : {"Content-Disposition: attachment; filename*0=\"plain\"; filename*1=\"parts.com\"",
                             "Content-Type: application/octet-stream;\n name=\"=?UTF-8?B?YWRqYWNlbnQ=?= =?UTF-8?B?LmNvbQ==?=\"",
                             "Content-Disposition: attachment;\n filename*1*=%2Ecom; filename*0*=iso-8859-1'de'm%FCde",
                             "Content-Disposition: attachment; filename=\"semi;colon \\\"q\\\".com\""})
    hand += "--=?b?q?x?=\n" + std::string(header) + "\nContent-Transfer-Encoding: base64\n\n" + b64 + "\n";
  Write("t/hand.eml", hand + "--=?b?q?x?=--\n");
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const std::string& entry : std::vector<std::string>{"rfc2231.eml/caf\xC3\xA9.com", "rfc2231.eml/" + std::string(90, 'x') + ".com",
                                  "rfc2047.eml/na\xC3\xAFve eicar.com", "rfc2047.eml/gr\xC3\xBC\xC3\x9F" "e.com",
                                  "hand.eml/plainparts.com", "hand.eml/adjacent.com", "hand.eml/m\xC3\xBC" "de.com",
                                  "hand.eml/semi;colon \"q\".com"})
    EXPECT_TRUE(HasLine(entry + "\tinfected: EICAR-Test-File")) << entry << "\n" << Report();
}

// A message of hundreds of parts, one of them a message of its own (scanned as mail in turn), alone and
// twice in an mbox: every part is handed out once, in order, and each test file is found under its name
// (the walk goes on from where the last part began rather than from the message's start).
TEST_F(MailNamesRun, ManyPartsEachHandedOutOnce) {
  Write("t/eicar.com", kEicar);
  Write("t/many.py",
        "from email.message import EmailMessage\n"
        "data = open('eicar.com', 'rb').read()\n"
        "m = EmailMessage()\n"
        "m['From'] = 'a@example.com'; m['To'] = 'b@example.com'; m['Subject'] = 'many'\n"
        "m.set_content('many parts')\n"
        "for i in range(300):\n"
        "    if i == 100:\n"
        "        inner = EmailMessage(); inner['Subject'] = 'inner'; inner.set_content('inner text')\n"
        "        inner.add_attachment(data, maintype='application', subtype='octet-stream', filename='inner.com')\n"
        "        m.add_attachment(inner)\n"
        "    else:\n"
        "        body = data if i in (150, 299) else (b'part %d ' % i) * 50\n"
        "        m.add_attachment(body, maintype='application', subtype='octet-stream', filename='f%03d.com' % i)\n"
        "open('many.eml', 'w').write(m.as_string())\n"
        "box = open('many.mbox', 'w')\n"
        "for k in range(2):\n"
        "    box.write('From a@example.com Thu Dec 24 07:00:00 2026\\n' + m.as_string() + '\\n')\n");
  ASSERT_EQ(Sh("python3 many.py && rm many.py eicar.com"), 0);
  EXPECT_EQ(Scan({"/Y", "/O"}), 4) << Report();
  for (const std::string& prefix : {std::string("many.eml/"), std::string("many.mbox/message1/"), std::string("many.mbox/message2/")}) {
    for (const char* name : {"f150.com", "f299.com", "part102/inner.com"})
      EXPECT_TRUE(HasLine(prefix + name + "\tinfected: EICAR-Test-File")) << prefix << name << "\n" << Report();
    std::vector<std::string> parts;
    for (const std::string& line : Lines()) {
      if (line.rfind(prefix, 0) != 0) continue;
      const std::string name = line.substr(prefix.size(), line.find_first_of("/\t", prefix.size()) - prefix.size());
      if (parts.empty() || parts.back() != name) parts.push_back(name);
    }
    // The text, 299 files and the inner message; each once and in the message's order.
    ASSERT_EQ(parts.size(), 301u) << prefix << "\n" << Report();
    EXPECT_EQ(parts[0], "part1") << prefix;
    EXPECT_EQ(parts[101], "part102") << prefix;
    EXPECT_EQ(parts[300], "f299.com") << prefix;
    EXPECT_TRUE(std::is_sorted(parts.begin() + 1, parts.begin() + 101)) << prefix;
    EXPECT_TRUE(std::is_sorted(parts.begin() + 102, parts.end())) << prefix;
  }
}

// The budget of what one file may extract holds for mail as for archives: a message (and an mbox) whose
// ZIP attachment inflates past it is a mail bomb; one whose attachment stays below it is not.
TEST_F(MailNamesRun, MailBombBudget) {
  ASSERT_EQ(Sh("head -c 40000000 /dev/zero > zeros.dat && zip -q z.zip zeros.dat && mpack -s bomb -o bomb.eml z.zip &&"
               "{ echo 'From a@example.com Thu Dec 24 07:00:00 2026'; cat bomb.eml; } > bomb.mbox &&"
               "head -c 1000000 /dev/zero > small.dat && zip -q s.zip small.dat && mpack -s small -o small.eml s.zip &&"
               "rm zeros.dat z.zip small.dat s.zip"),
            0);
  EXPECT_EQ(Scan({"/Y"}), 3) << Report();
  EXPECT_TRUE(HasLine("bomb.eml\tsuspicion: Mail Bomb")) << Report();
  EXPECT_TRUE(HasLine("bomb.mbox\tsuspicion: Mail Bomb")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("small.eml", 0) == 0) {
      EXPECT_EQ(line.find("Mail Bomb"), std::string::npos) << line;
    }
  }
}

}  // namespace
