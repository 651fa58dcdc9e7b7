// Signatures made by the real minisign tool, semantic versions, and the
// entries a package may hold.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support.h"
#include "update/minisign.h"
#include "update/package_archive.h"
#include "update/updater.h"

namespace kantholz::test {
namespace {

using update::parseMinisignPublicKey;
using update::verifyMinisign;
using update::verifyMinisignFile;

class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    release_ = new MinisignKey(makeMinisignKey(folder_->path(), QStringLiteral("release")));
    other_ = new MinisignKey(makeMinisignKey(folder_->path(), QStringLiteral("other")));
  }
  static void TearDownTestSuite() {
    delete release_;
    delete other_;
    delete folder_;
  }
  // A file with the given bytes and its signature.
  static std::pair<QString, std::string> signedFile(const QByteArray& bytes, bool legacy,
                                                    const MinisignKey& key = *release_) {
    static int n = 0;
    const QString file = folder_->filePath(QStringLiteral("file%1").arg(++n));
    writeAll(file, bytes);
    return {file, minisignSign(key, file, legacy).toStdString()};
  }
  static inline QTemporaryDir* folder_ = nullptr;
  static inline MinisignKey* release_ = nullptr;
  static inline MinisignKey* other_ = nullptr;
};

TEST_F(MinisignTest, TheKeyIsReadFromItsFileFromBase64AndFromItsLine) {
  const QString text = release_->publicText();
  const auto fromFile = parseMinisignPublicKey(text.toStdString());
  const auto fromBase64 = parseMinisignPublicKey(text.toUtf8().toBase64().toStdString());
  const auto fromLine = parseMinisignPublicKey(text.split(QLatin1Char('\n')).at(1).toStdString());
  EXPECT_EQ(fromFile.key, fromBase64.key);
  EXPECT_EQ(fromFile.keyId, fromBase64.keyId);
  EXPECT_EQ(fromFile.key, fromLine.key);
  EXPECT_NE(fromFile.key, parseMinisignPublicKey(other_->publicText().toStdString()).key);
  // The built-in key has the documented form: 152 characters of Base64.
  EXPECT_EQ(QString::fromUtf8(text.toUtf8().toBase64()).size(), 152);
  for (const char* bad :
       {"", "untrusted comment: x\nRWQ=", "bm9uc2Vuc2U=", "RWR4uD9Tdx12y5hVdAN2OLADko+Jl6KxJ//8Io0DXv3mBVnPT3SS"})
    EXPECT_EQ(errorOf([&] { parseMinisignPublicKey(bad); }), "Der öffentliche Schlüssel für Updates ist unlesbar.")
        << bad;
}

TEST_F(MinisignTest, GoodSignaturesHoldInBothForms) {
  const auto key = parseMinisignPublicKey(release_->publicText().toStdString());
  for (bool legacy : {false, true}) {
    const QByteArray data = QByteArray("Kantholz-Paket ") + QByteArray(100000, 'x');
    const auto [file, sig] = signedFile(data, legacy);
    EXPECT_EQ(update::parseMinisignSignature(sig).prehashed, !legacy);
    EXPECT_EQ(verifyMinisign(key, data.toStdString(), sig), "Kantholz-Test");
    EXPECT_EQ(verifyMinisignFile(key, file.toStdString(), sig), "Kantholz-Test");
  }
}

TEST_F(MinisignTest, EveryChangeToFileSignatureOrCommentIsRefused) {
  const auto key = parseMinisignPublicKey(release_->publicText().toStdString());
  const char* const changed = "Die Signatur des Update-Pakets stimmt nicht: Das Paket ist beschädigt oder verändert.";
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const QByteArray data(5000, 'k');
    const auto [file, sig] = signedFile(data, legacy);

    QByteArray tampered = data;
    tampered[2500] = 'j';
    EXPECT_EQ(errorOf([&] { verifyMinisign(key, tampered.toStdString(), sig); }), changed);
    EXPECT_EQ(errorOf([&] { verifyMinisign(key, data.left(4999).toStdString(), sig); }), changed);
    writeAll(file, tampered);
    EXPECT_EQ(errorOf([&] { verifyMinisignFile(key, file.toStdString(), sig); }), changed);

    // The trusted comment is covered by the global signature.
    std::string comment = sig;
    comment.replace(comment.find("Kantholz-Test"), 13, "Kantholz-Tost");
    EXPECT_EQ(errorOf([&] { verifyMinisign(key, data.toStdString(), comment); }),
              "Der signierte Kommentar des Update-Pakets stimmt nicht.");

    const auto [otherFile, otherSig] = signedFile(data, legacy, *other_);
    EXPECT_EQ(errorOf([&] { verifyMinisign(key, data.toStdString(), otherSig); }),
              "Das Update-Paket ist mit einem anderen Schlüssel signiert.");
  }
  for (const char* bad : {"", "untrusted comment: a\nb\ntrusted comment: c\nd\n", "kein minisign"})
    EXPECT_EQ(errorOf([&] { verifyMinisign(key, "x", bad); }), "Die Signatur des Update-Pakets ist unlesbar.");
}

TEST(PackageEntries, OnlyEntriesThatStayInsideAreUnpacked) {
  using update::EntryKind;
  struct Case {
    const char* name;
    EntryKind kind;
    const char* target;
    bool safe;
  } cases[] = {
      {"kantholz-1/bin/kantholz", EntryKind::File, "", true},
      {"./kantholz-1/bin/", EntryKind::Folder, "", true},
      {"kantholz-1/lib/libx.so", EntryKind::Link, "libx.so.1", true},
      {"kantholz-1/share/doc", EntryKind::Link, "sub/dir", true},
      {"/etc/passwd", EntryKind::File, "", false},
      {"../outside", EntryKind::File, "", false},
      {"kantholz-1/../../outside", EntryKind::File, "", false},
      {"kantholz-1/bin/..", EntryKind::Folder, "", false},
      {"kantholz-1/evil", EntryKind::Link, "/etc", false},
      {"kantholz-1/evil", EntryKind::Link, "../..", false},
      {"kantholz-1/evil", EntryKind::Link, "a/../../b", false},
      {"kantholz-1/evil", EntryKind::Link, "", false},
      {"kantholz-1/device", EntryKind::Other, "", false},
      {"", EntryKind::File, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update::isSafeEntry(c.name, c.kind, c.target), c.safe) << c.name << " " << c.target;
}

TEST(PackageEntries, AnUnsafeArchiveStopsTheUnpackingWithItsEntryNamed) {
  QTemporaryDir folder;
  struct Case {
    PackageEntry evil;
    std::string named;
  } cases[] = {
      {PackageEntry::file("../escaped", "x"), "../escaped"},
      {PackageEntry::file("/tmp/kantholz-escaped", "x"), "/tmp/kantholz-escaped"},
      {PackageEntry::link("top/link", "../../escaped"), "top/link"},
      {PackageEntry::link("top/hard", "/etc/passwd", PackageEntry::HardLink), "top/hard"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString archive = folder.filePath(QStringLiteral("evil%1.tar.gz").arg(++n));
    writePackage(archive, {PackageEntry::folder("top/"), PackageEntry::file("top/ok", "ok"), c.evil});
    const QString into = folder.filePath(QStringLiteral("into%1").arg(n));
    QDir().mkpath(into);
    EXPECT_EQ(errorOf([&] { update::unpackPackage(archive, into); }),
              "Das Update-Paket enthält einen unzulässigen Eintrag: " + c.named);
  }
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("escaped"))));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/kantholz-escaped")));

  // What a good package holds arrives with its executable bit.
  const QString archive = folder.filePath(QStringLiteral("good.tar.gz"));
  writePackage(archive, scriptPackage("0.12.1"));
  const QString into = folder.filePath(QStringLiteral("good"));
  QDir().mkpath(into);
  update::unpackPackage(archive, into);
  EXPECT_TRUE(QFileInfo(into + QStringLiteral("/kantholz-0.12.1-linux-x86_64/bin/kantholz")).isExecutable());
  EXPECT_EQ(readAll(into + QStringLiteral("/kantholz-0.12.1-linux-x86_64/resources/readme.txt")), "Kantholz 0.12.1\n");

  writeAll(archive, "kein Archiv");
  EXPECT_NE(errorOf([&] { update::unpackPackage(archive, into); }).find("lässt sich nicht entpacken"),
            std::string::npos);
}

}  // namespace
}  // namespace kantholz::test
