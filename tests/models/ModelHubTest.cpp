#include <QDir>

#include "models/ContentRange.h"
#include "models/ModelHub.h"

namespace quillmere {
namespace {

TEST(ModelHubTest, TheEnvironmentWinsOverTheSettingAndBlankMeansUnset) {
  EXPECT_EQ(chosenModelHub("  ", " \n"), defaultModelHub);
  EXPECT_EQ(chosenModelHub("\t", " /srv/hub "), "/srv/hub");
  EXPECT_EQ(chosenModelHub("http://mirror.lan", "/srv/hub"), "http://mirror.lan");
}

// Where the file m.bin of this hub is: an address, a folder's two places, or nothing for what is no hub.
QStringList places(const QString& base) {
  const auto location = locateOnHub(base, "m.bin");
  if (!location) {
    EXPECT_EQ(location.error().code, UrlError::badUrl);
    return {};
  }
  if (const auto* url = std::get_if<QUrl>(&location.value())) return {url->toString(QUrl::FullyEncoded)};
  QStringList result;
  for (const QString& place : std::get<QStringList>(location.value())) result << QDir::cleanPath(place);
  return result;
}

TEST(ModelHubTest, IsAnAddressOrAFolderOrRefused) {
  const QString path = "/ggerganov/whisper.cpp/resolve/main/m.bin";
  const std::pair<QString, QString> addresses[] = {
      {"https://hub.example///", "https://hub.example" + path},
      {" http://127.0.0.1:8080/ ", "http://127.0.0.1:8080" + path},
      {"https://hub.example/mirror%20of%20models/", "https://hub.example/mirror%20of%20models" + path},
      {"https://hub.example/a%2Fb", "https://hub.example/a%2Fb" + path},
      {"https://me:secret@hub.example/x?token=1#part", "https://me:secret@hub.example/x" + path + "?token=1"},
      {"https://[::1]:8443", "https://[::1]:8443" + path},
  };
  for (const auto& [base, url] : addresses) EXPECT_EQ(places(base), QStringList{url}) << base.toStdString();
  const std::pair<QString, QString> folders[] = {
      {"/srv/hub//", "/srv/hub"},
      {"/", ""},
      {"file:///srv/my%20hub/", "/srv/my hub"},
      {"~/hub", QDir::homePath() + "/hub"},
      {"./hub", QDir::cleanPath(QDir::currentPath() + "/hub")},
  };
  for (const auto& [base, folder] : folders)
    EXPECT_EQ(places(base), QStringList({folder + "/m.bin", folder + path})) << base.toStdString();
  for (const char* base : {"hub.example", "ftp://hub.example/", "https://", "http:///x", "file://",
                           "javascript:alert(1)", "https://hub example", "models", "https://hub.example:port"})
    EXPECT_EQ(places(base), QStringList()) << base;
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
