#include <QDir>

#include "models/ContentRange.h"
#include "models/ModelHub.h"

namespace quillmere {
namespace {

TEST(ModelHubTest, TheEnvironmentWinsOverTheSettingAndBlankMeansUnset) {
  const struct {
    QString environment, setting, chosen;
  } cases[] = {
      {"", "", defaultModelHub},
      {"  ", " \n", defaultModelHub},
      {"", " /srv/hub ", "/srv/hub"},
      {"http://mirror.lan", "/srv/hub", "http://mirror.lan"},
      {"\t", "http://mirror.lan", "http://mirror.lan"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chosenModelHub(c.environment, c.setting), c.chosen) << c.environment.toStdString();
}

TEST(ModelHubTest, WebAddresses) {
  const QString path = "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.en.bin";
  const struct {
    QString base, url;
  } cases[] = {
      {"https://hub.example", "https://hub.example" + path},
      {"https://hub.example///", "https://hub.example" + path},
      {" http://127.0.0.1:8080/ ", "http://127.0.0.1:8080" + path},
      {"https://hub.example/mirror%20of%20models/", "https://hub.example/mirror%20of%20models" + path},
      {"https://hub.example/a%2Fb", "https://hub.example/a%2Fb" + path},
      {"https://me:secret@hub.example/x?token=1#part", "https://me:secret@hub.example/x" + path + "?token=1"},
      {"https://[::1]:8443", "https://[::1]:8443" + path},
  };
  for (const auto& c : cases) {
    const auto location = locateOnHub(c.base, "ggml-tiny.en.bin");
    ASSERT_TRUE(location.hasValue()) << c.base.toStdString();
    EXPECT_EQ(std::get<QUrl>(location.value()).toString(QUrl::FullyEncoded), c.url);
  }
}

TEST(ModelHubTest, FoldersHoldTheFileDirectlyOrUnderTheHubsPath) {
  const QString path = "/ggerganov/whisper.cpp/resolve/main/m.bin";
  const struct {
    QString base, folder;
  } cases[] = {
      {"/srv/hub", "/srv/hub"},
      {"/srv/hub//", "/srv/hub"},
      {"/", ""},
      {"file:///srv/my%20hub/", "/srv/my hub"},
      {"~/hub", QDir::homePath() + "/hub"},
      {"~", QDir::homePath()},
      {"./hub", QDir::cleanPath(QDir::currentPath() + "/hub")},
  };
  for (const auto& c : cases) {
    const auto location = locateOnHub(c.base, "m.bin");
    ASSERT_TRUE(location.hasValue()) << c.base.toStdString();
    QStringList places = std::get<QStringList>(location.value());
    for (QString& place : places) place = QDir::cleanPath(place);
    EXPECT_EQ(places, QStringList({c.folder + "/m.bin", c.folder + path}));
  }
}

TEST(ModelHubTest, AnythingElseIsRefused) {
  for (const char* base : {"hub.example", "ftp://hub.example/", "https://", "http:///x", "file://",
                           "javascript:alert(1)", "https://hub example", "models", "https://hub.example:port"}) {
    const auto location = locateOnHub(QString::fromLatin1(base), "m.bin");
    ASSERT_FALSE(location.hasValue()) << base;
    EXPECT_EQ(location.error().code, UrlError::badUrl);
  }
}

TEST(ContentRangeTest, TakesOnlySensibleRanges) {
  const std::pair<const char*, ContentRange> cases[] = {
      {"bytes 0-0/1", {0, 0, 1}},
      {" Bytes  5-9/10 ", {5, 9, 10}},
      {"bytes 5-9/*", {5, 9, std::nullopt}},
      {"bytes 0-999999999999999998/999999999999999999", {0, 999999999999999998, 999999999999999999}},
  };
  for (const auto& [header, range] : cases) EXPECT_EQ(ContentRange::parse(header), range) << header;
  for (const char* refused : {"", "bytes */10", "bytes 9-5/10", "bytes 5-10/10", "bytes -5-9/10", "bytes 5--9/10",
                              "bytes +5-9/10", "bytes 5-9", "bytes 5/9-10", "items 5-9/10", "bytes 0x5-9/10",
                              "bytes 5-9/10, 11-12/13", "bytes 18446744073709551616-18446744073709551617/*"})
    EXPECT_EQ(ContentRange::parse(refused), std::nullopt) << refused;
}

}  // namespace
}  // namespace quillmere
