// The command-line options that add the virtual phone.
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/Pictures.h"
#include "virtualphone/QtPictureLoader.h"
#include "virtualphone/VirtualPhoneOptions.h"

using snapwick::VirtualPhoneConfig;

namespace {

// Arguments as the program receives them: bytes, here those of the UTF-8 texts.
std::vector<std::string> bytesOf(const QStringList& args) {
    std::vector<std::string> bytes;
    for (const QString& arg : args) {
        bytes.push_back(arg.toStdString());
    }
    return bytes;
}

// The parser with the picture reader the programs hand in.
bool ParseVirtualPhoneOptions(std::vector<std::string>& args, std::optional<VirtualPhoneConfig>& config,
                              std::string& error) {
    return snapwick::ParseVirtualPhoneOptions(args, config, error, snapwick::LoadPictureWithQt);
}

}  // namespace

class VirtualPhoneOptionsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void readsTheOptions_data();
    void readsTheOptions();
    void readsTheLinkAndAnimation_data();
    void readsTheLinkAndAnimation();
    void refusesMalformedOptions_data();
    void refusesMalformedOptions();
    void pictureKeepsItsOwnSize();
    void pictureIsFittedToAGivenSize();
    void pictureNameIsTakenAsTheBytesGiven();
    void unreadablePictureIsNamedWithTheReason_data();
    void unreadablePictureIsNamedWithTheReason();
    void wholePicturesOfEachFormatAreRead_data();
    void wholePicturesOfEachFormatAreRead();

  private:
    QTemporaryDir dir_;
    QString picturePath_;
    QImage picture_;
};

// A 40 x 20 picture: left half red, right half blue.
void VirtualPhoneOptionsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            picture.setPixelColor(x, y, Qt::red);
        }
    }
    picturePath_ = dir_.filePath(QStringLiteral("phone.png"));
    QVERIFY(picture.save(picturePath_));
    picture_ = picture;
}

void VirtualPhoneOptionsTest::readsTheOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("remaining");
    const QSize standard(128, 160);
    QTest::newRow("no options") << QStringList{} << false << QSize() << 0 << QStringList{};
    QTest::newRow("other arguments stay")
        << QStringList{"-x", "file"} << false << QSize() << 0 << QStringList{"-x", "file"};
    QTest::newRow("phone alone") << QStringList{"--virtual-phone"} << true << standard << 13 << QStringList{};
    QTest::newRow("size and format") << QStringList{"--virtual-phone", "--virtual-size", "240x320",
                                                    "--virtual-format", "12"}
                                     << true << QSize(240, 320) << 12 << QStringList{};
    QTest::newRow("values after =") << QStringList{"--virtual-size=176X208", "--virtual-format=13",
                                                   "--virtual-phone"}
                                    << true << QSize(176, 208) << 13 << QStringList{};
    QTest::newRow("others kept in order")
        << QStringList{"a", "--virtual-phone", "b", "--virtual-size", "1x1", "c"} << true << QSize(1, 1) << 13
        << QStringList{"a", "b", "c"};
}

void VirtualPhoneOptionsTest::readsTheOptions() {
    QFETCH(QStringList, args);
    QFETCH(bool, phone);
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(QStringList, remaining);
    std::vector<std::string> bytes = bytesOf(args);
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY(ParseVirtualPhoneOptions(bytes, config, error));
    QVERIFY(error.empty());
    QCOMPARE(bytes, bytesOf(remaining));
    QCOMPARE(config.has_value(), phone);
    if (phone) {
        QCOMPARE(QSize(config->width, config->height), size);
        QCOMPARE(int{config->formatCode}, format);
        QVERIFY(!config->picture);
    }
}

void VirtualPhoneOptionsTest::readsTheLinkAndAnimation_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("fullSpeed");
    QTest::addColumn<bool>("animate");
    QTest::newRow("neither") << QStringList{"--virtual-phone"} << false << false;
    QTest::newRow("full speed") << QStringList{"--virtual-phone", "--virtual-link", "full-speed"} << true
                                << false;
    QTest::newRow("unlimited after =")
        << QStringList{"--virtual-link=unlimited", "--virtual-phone"} << false << false;
    QTest::newRow("animated at full speed")
        << QStringList{"--virtual-animate", "--virtual-phone", "--virtual-link=full-speed"} << true << true;
}

void VirtualPhoneOptionsTest::readsTheLinkAndAnimation() {
    QFETCH(QStringList, args);
    QFETCH(bool, fullSpeed);
    QFETCH(bool, animate);
    std::vector<std::string> bytes = bytesOf(args);
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY2(ParseVirtualPhoneOptions(bytes, config, error), error.c_str());
    QVERIFY(bytes.empty());
    QVERIFY(config);
    QCOMPARE(config->link == snapwick::VirtualLink::FullSpeed, fullSpeed);
    QCOMPARE(config->animate, animate);
}

void VirtualPhoneOptionsTest::refusesMalformedOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorMentions");
    QTest::newRow("size without phone") << QStringList{"--virtual-size", "10x10"} << "--virtual-phone";
    QTest::newRow("missing value") << QStringList{"--virtual-phone", "--virtual-size"} << "needs a value";
    QTest::newRow("given twice") << QStringList{"--virtual-phone", "--virtual-format", "12",
                                                "--virtual-format=13"}
                                 << "more than once";
    QTest::newRow("size not WxH") << QStringList{"--virtual-phone", "--virtual-size", "240"} << "240";
    QTest::newRow("size zero") << QStringList{"--virtual-phone", "--virtual-size", "0x10"} << "0x10";
    QTest::newRow("size too large") << QStringList{"--virtual-phone", "--virtual-size", "5000x10"}
                                    << "5000x10";
    QTest::newRow("size negative") << QStringList{"--virtual-phone", "--virtual-size", "-4x10"} << "-4x10";
    QTest::newRow("unknown format") << QStringList{"--virtual-phone", "--virtual-format", "14"} << "14";
    QTest::newRow("unknown link") << QStringList{"--virtual-phone", "--virtual-link", "high-speed"}
                                  << "--virtual-link wants full-speed or unlimited, not \"high-speed\"";
    QTest::newRow("link without phone") << QStringList{"--virtual-link", "full-speed"} << "--virtual-phone";
    QTest::newRow("animate without phone") << QStringList{"--virtual-animate"} << "--virtual-phone";
    QTest::newRow("unreadable picture")
        << QStringList{"--virtual-phone", "--virtual-picture", "/nonexistent.png"} << "/nonexistent.png";
}

void VirtualPhoneOptionsTest::refusesMalformedOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, errorMentions);
    std::vector<std::string> bytes = bytesOf(args);
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY(!ParseVirtualPhoneOptions(bytes, config, error));
    QVERIFY2(QString::fromStdString(error).contains(errorMentions), error.c_str());
    QVERIFY(!config);
    QCOMPARE(bytes, bytesOf(args));
}

void VirtualPhoneOptionsTest::pictureKeepsItsOwnSize() {
    std::vector<std::string> args = bytesOf({"--virtual-phone", "--virtual-picture", picturePath_});
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY2(ParseVirtualPhoneOptions(args, config, error), error.c_str());
    QVERIFY(config && config->picture);
    const snapwick::RgbPicture& picture = *config->picture;
    QCOMPARE(QSize(picture.width, picture.height), QSize(40, 20));
    QCOMPARE(picture.at(0, 0), (snapwick::Bitmap::Rgb{255, 0, 0}));
    QCOMPARE(picture.at(39, 19), (snapwick::Bitmap::Rgb{0, 0, 255}));
}

void VirtualPhoneOptionsTest::pictureIsFittedToAGivenSize() {
    std::vector<std::string> args =
        bytesOf({"--virtual-phone", "--virtual-picture=" + picturePath_, "--virtual-size", "20x30"});
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY2(ParseVirtualPhoneOptions(args, config, error), error.c_str());
    QVERIFY(config && config->picture);
    const snapwick::RgbPicture& picture = *config->picture;
    QCOMPARE(QSize(picture.width, picture.height), QSize(20, 30));
    QCOMPARE(QSize(config->width, config->height), QSize(20, 30));
    // 40 x 20 shrinks to 20 x 10, centred: black above and below, red left and blue right in the middle.
    const snapwick::Bitmap::Rgb black{0, 0, 0};
    QCOMPARE(picture.at(10, 5), black);
    QCOMPARE(picture.at(10, 25), black);
    QCOMPARE(picture.at(2, 15), (snapwick::Bitmap::Rgb{255, 0, 0}));
    QCOMPARE(picture.at(17, 15), (snapwick::Bitmap::Rgb{0, 0, 255}));
}

void VirtualPhoneOptionsTest::pictureNameIsTakenAsTheBytesGiven() {
    // "phone" and a Latin-1 e acute: no valid UTF-8, as on a system whose file names are Latin-1.
    const std::string latin1Name = QFile::encodeName(dir_.path()).toStdString() + "/phone\xE9.png";
    std::filesystem::copy_file(QFile::encodeName(picturePath_).toStdString(), latin1Name);
    // Qt cannot name this file to remove it with the folder.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
        &latin1Name, [](const std::string* path) { std::filesystem::remove(*path); });
    std::vector<std::string> args{"--virtual-phone", "--virtual-picture", latin1Name};
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY2(ParseVirtualPhoneOptions(args, config, error), error.c_str());
    QVERIFY(config && config->picture);
    QCOMPARE(QSize(config->picture->width, config->picture->height), QSize(40, 20));
    QCOMPARE(config->picture->at(0, 0), (snapwick::Bitmap::Rgb{255, 0, 0}));
}

namespace {

// The picture as a file of the format. JPEG comes from the program's own writer: Qt for Windows has none.
QByteArray encoded(const QImage& picture, const char* format) {
    if (qstrcmp(format, "jpg") == 0) {
        const auto bitmap = snapwick::testing::paint(
            picture.width(), picture.height(), snapwick::PixelFormat::Bit24, [&](int x, int y) {
                const QColor colour = picture.pixelColor(x, y);
                return snapwick::Bitmap::Rgb{static_cast<std::uint8_t>(colour.red()),
                                             static_cast<std::uint8_t>(colour.green()),
                                             static_cast<std::uint8_t>(colour.blue())};
            });
        const std::vector<std::uint8_t> file =
            snapwick::testing::encodedFile(snapwick::SavedKind::Jpeg, bitmap);
        return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

}  // namespace

void VirtualPhoneOptionsTest::unreadablePictureIsNamedWithTheReason_data() {
    QTest::addColumn<QByteArray>("content");  // the file's bytes; no file when null
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << "No such file or directory";
    QTest::newRow("empty") << QByteArray("") << "not a picture";
    QTest::newRow("text") << QByteArray("a list of things to do\n") << "not a picture";
    for (const char* format : {"png", "jpg", "bmp"}) {
        const QByteArray whole = encoded(picture_, format);
        QTest::addRow("%s without its last 16 bytes", format)
            << whole.first(whole.size() - 16) << "truncated";
        QTest::addRow("%s cut in half", format) << whole.first(whole.size() / 2) << "truncated";
    }
    QByteArray damaged = encoded(picture_, "png");
    damaged[damaged.indexOf("IDAT") + 8] ^= 0x55;  // image data that no longer matches its checksum
    QTest::newRow("png damaged") << damaged << "damaged";
}

void VirtualPhoneOptionsTest::unreadablePictureIsNamedWithTheReason() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(QStringLiteral("unreadable"));
    QFile::remove(path);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    std::vector<std::string> args{"--virtual-phone", "--virtual-picture", path.toStdString()};
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY(!ParseVirtualPhoneOptions(args, config, error));
    QCOMPARE(QString::fromStdString(error),
             QStringLiteral("Cannot read virtual picture \"%1\": %2").arg(path, reason));
    QVERIFY(!config);
}

void VirtualPhoneOptionsTest::wholePicturesOfEachFormatAreRead_data() {
    QTest::addColumn<QByteArray>("content");
    for (const char* format : {"png", "jpg", "bmp"}) {
        QTest::newRow(format) << encoded(picture_, format);
    }
}

void VirtualPhoneOptionsTest::wholePicturesOfEachFormatAreRead() {
    QFETCH(QByteArray, content);
    const QString path = dir_.filePath(QStringLiteral("whole"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();
    std::vector<std::string> args{"--virtual-phone", "--virtual-picture", path.toStdString()};
    std::optional<VirtualPhoneConfig> config;
    std::string error;
    QVERIFY2(ParseVirtualPhoneOptions(args, config, error), error.c_str());
    QVERIFY(config && config->picture);
    QCOMPARE(QSize(config->picture->width, config->picture->height), QSize(40, 20));
}

QTEST_GUILESS_MAIN(VirtualPhoneOptionsTest)
#include "VirtualPhoneOptionsTest.moc"
