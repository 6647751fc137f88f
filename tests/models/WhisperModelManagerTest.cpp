#include "models/WhisperModelManager.h"

#include <sys/resource.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>

#include "base/async/Async.h"
#include "models/ModelHub.h"
#include "models/PartialDownload.h"
#include "support/FakeHttpDownloader.h"
#include "support/Files.h"
#include "support/ManualExecutor.h"
#include "support/RecordingLogSink.h"
#include "support/RunTask.h"

namespace quillmere {
namespace {

using namespace std::chrono_literals;

constexpr const char* etag = "\"v1\"";

QByteArray content(qsizetype bytes, char salt = 0) {
  QByteArray data(bytes, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 8) ^ salt);
  return data;
}

QString sha256(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

class WhisperModelManagerTest : public testing::Test {
 protected:
  static constexpr qsizetype modelBytes = 3'000'000;

  void SetUp() override {
    configuration.modelsDirectory = folder.filePath("quillmere/models");
    configuration.hubBaseUrl = [this] { return hub; };
    configuration.checksums = {{"ggml-base.bin", sha256(model).toUpper()}};
    configuration.availableBytes = [this](const QString&) { return freeBytes; };
    serve();
  }

  // Keeps the progress of "base".
  WhisperModelManager& manager() {
    if (!manager_) {
      manager_ = std::make_unique<WhisperModelManager>(configuration, downloader, executor, pool, Logging(log));
      subscription_ = manager_->observeDownloadProgress([this](const QMap<QString, double>& values) {
        if (values.contains("base")) progress.push_back(values["base"]);
      });
    }
    return *manager_;
  }
  // A web server that knows ranges, with a change to each answer.
  void serve(std::function<void(FakeHttpAnswer&)> change = {}) {
    downloader.answer = [this, change](const HttpDownloadRequest& request) {
      auto answer = FakeHttpDownloader::serve(request, model, etag);
      if (change) change(answer);
      return answer;
    };
  }
  void restart() { manager_.reset(); }

  WhisperCppModel known(const QString& name) {
    for (const auto& entry : manager().availableModels())
      if (entry.name == name) return entry;
    ADD_FAILURE() << "no model " << name.toStdString();
    return {};
  }
  void download(bool fresh = false) { runTask(executor, manager().download(known("base"), fresh)); }
  QString path(const QString& name) const { return configuration.modelsDirectory + u'/' + name; }
  QString error() { return manager().errorMessage().value_or(QString()); }
  QStringList downloadedNames() {
    QStringList names;
    for (const auto& entry : manager().downloadedModels()) names << entry.name;
    return names;
  }
  QStringList allFiles() const {
    return QDir(configuration.modelsDirectory)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  QByteArrayList ranges() const {
    QByteArrayList result;
    for (const auto& request : downloader.requests) result << FakeHttpDownloader::header(request, "Range");
    return result;
  }
  // Begins a download in `scope` and comes back when more than `share` of it has arrived.
  TaskHandle<void> beginDownload(TaskScope& scope, double share = 0) {
    auto handle = scope.spawn(manager().download(known("base")));
    executor.runUntil([&] { return manager().downloadProgress().value("base") > share; });
    return handle;
  }
  // Leaves a partial download of `bytes` bytes, as a run that was cancelled does.
  void leavePartial(qsizetype bytes) {
    serve([bytes](FakeHttpAnswer& answer) {
      answer.pieceBytes = bytes;
      answer.pieceDelay = 1s;
    });
    TaskScope scope(executor);
    const auto handle = beginDownload(scope);
    manager().cancelDownload("base");
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    ASSERT_EQ(readFile(path(".ggml-base.bin.part")).size(), bytes);
    downloader.requests.clear();
    progress.clear();
    serve();
  }
  void expectError(const char* key) { EXPECT_EQ(error(), QString("Failed to download Base (Multilingual): ") + key); }
  void expectInstalled() {
    EXPECT_EQ(error(), QString());
    EXPECT_TRUE(readFile(path("ggml-base.bin")) == model);
    EXPECT_EQ(allFiles(), QStringList{"ggml-base.bin"});
    EXPECT_EQ(downloadedNames(), QStringList{"base"});
  }

  QTemporaryDir folder;
  QByteArray model = content(modelBytes);
  QString hub = "https://hub.example";
  qint64 freeBytes = -1;
  std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
  ManualExecutor executor;
  WorkerPool pool{1};
  FakeHttpDownloader downloader;
  WhisperModelManagerConfiguration configuration;
  std::vector<double> progress;
  std::unique_ptr<WhisperModelManager> manager_;
  Subscription subscription_;
};

TEST_F(WhisperModelManagerTest, AnUnusableModelsDirectoryIsNoReasonToFail) {
  writeFile(folder.filePath("quillmere"), "a file where a folder should be");
  EXPECT_TRUE(manager().downloadedModels().empty());
  download();
  EXPECT_TRUE(error().startsWith("Failed to download Base (Multilingual): ")) << error().toStdString();
  EXPECT_TRUE(manager().downloadingModels().isEmpty());
}

TEST_F(WhisperModelManagerTest, TheScanGoesByExactNamesAndKeepsTheValuesOfKnownOnes) {
  for (const char* other : {"ggml-small.BIN", "GGML-base.bin", "ggml-medium.bin.txt", ".ggml-large-v2.bin",
                            ".ggml-base.bin.part", "ggml-base.en.bin/readme"})
    writeFile(path(other), "");
  writeFile(path("ggml-tiny.bin"), "put there by hand");
  EXPECT_EQ(downloadedNames(), QStringList{"tiny"});
  EXPECT_EQ(manager().downloadedModels()[0].url, QUrl::fromLocalFile(path("ggml-tiny.bin")));
  const QUuid id = manager().downloadedModels()[0].id;
  manager().scanForModels();
  EXPECT_EQ(manager().downloadedModels()[0].id, id);
  QDir(configuration.modelsDirectory).removeRecursively();
  manager().scanForModels();
  EXPECT_EQ(downloadedNames(), QStringList{"tiny"}) << "an unreadable folder says nothing about the models";
}

TEST_F(WhisperModelManagerTest, DownloadsVerifiesAndInstalls) {
  download();
  expectInstalled();
  ASSERT_EQ(downloader.requests.size(), 1u);
  EXPECT_EQ(downloader.requests[0].url.toString(),
            "https://hub.example/ggerganov/whisper.cpp/resolve/main/ggml-base.bin");
  EXPECT_TRUE(std::ranges::is_sorted(progress));
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_TRUE(manager().downloadProgress().isEmpty());
  EXPECT_TRUE(manager().downloadingModels().isEmpty());
  EXPECT_EQ(downloader.openBodies, 0);
}

TEST_F(WhisperModelManagerTest, ReplacesAnOldFileOnlyByAVerifiedOne) {
  writeFile(path("ggml-base.bin"), "old");
  const QByteArray good = model;
  model = content(modelBytes, 1);
  download();
  expectError("models.error.checksumFailed");
  EXPECT_EQ(readFile(path("ggml-base.bin")), "old");
  EXPECT_EQ(allFiles(), QStringList{"ggml-base.bin"}) << "a wrong file must not be continued next time";
  model = good;
  download();
  expectInstalled();
  model = content(modelBytes, 2);
  configuration.checksums.clear();  // a file whose checksum nobody knows is let through
  restart();
  download();
  expectInstalled();
}

TEST_F(WhisperModelManagerTest, ABrokenDownloadGoesOnWhereItStopped) {
  // More breaks than retries: each attempt brings enough to be worth another one.
  serve([](FakeHttpAnswer& answer) { answer.breaksAfter = 1'100'000; });
  model = content(8'000'000);
  configuration.checksums["ggml-base.bin"] = sha256(model);
  download();
  expectInstalled();
  EXPECT_EQ(ranges(), QByteArrayList({"", "bytes=1100000-", "bytes=2200000-", "bytes=3300000-", "bytes=4400000-",
                                      "bytes=5500000-", "bytes=6600000-", "bytes=7700000-"}));
  EXPECT_EQ(FakeHttpDownloader::header(downloader.requests[1], "If-Range"), etag);
}

TEST_F(WhisperModelManagerTest, FailuresAreRetriedOnlyWhereThatCanHelp) {
  const auto url = [](int code) { return FakeHttpAnswer{.openError = UrlError{code, {}, "no"}}; };
  const auto status = [](int code) { return FakeHttpAnswer{.statusCode = code, .body = "<html>"}; };
  const auto with = [](const HttpHeader& header, const char* body) {
    return FakeHttpAnswer{.headers = {header}, .body = body};
  };
  const struct {
    const char* what;
    FakeHttpAnswer answer;
    size_t requests;
    const char* text;
  } cases[] = {
      {"connection refused", url(UrlError::cannotConnectToHost), 4, "no"},
      {"TLS", url(-1200), 1, "no"},
      {"404", status(404), 1, "models.error.notOnHub"},
      {"a redirect that was not followed", status(304), 1, "models.error.httpStatus"},
      {"a part nobody asked for", status(206), 1, "models.error.httpStatus"},
      {"416 without a range", status(416), 1, "models.error.httpStatus"},
      {"503", status(503), 4, "models.error.httpStatus"},
      {"ends early without an error", with({"Content-Length", "100"}, "short"), 4, "error.url.networkConnectionLost"},
      {"longer than announced", with({"Content-Length", "3"}, "longer"), 1, "error.url.badServerResponse"},
      {"compressed against our wish", with({"Content-Encoding", "gzip"}, "x"), 1, "models.error.httpStatus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    downloader.requests.clear();
    manager().discardPartialDownload(known("base"));
    downloader.answer = [&](const HttpDownloadRequest&) { return c.answer; };
    const TimePoint start = executor.now();
    download();
    EXPECT_EQ(error(), QStringLiteral("Failed to download Base (Multilingual): ") + c.text);
    EXPECT_EQ(downloader.requests.size(), c.requests);
    EXPECT_EQ(executor.now() - start, c.requests == 4 ? 7s : 0s);
    EXPECT_TRUE(manager().downloadingModels().isEmpty());
    EXPECT_EQ(downloader.openBodies, 0);
  }
}

TEST_F(WhisperModelManagerTest, AnErrorIsForgottenWithTheNextDownload) {
  hub = "not a hub";
  download();
  expectError("models.error.hubInvalid");
  hub = "https://me:secret@hub.example";
  download();
  expectInstalled();
  EXPECT_FALSE(log->contains("secret"));
}

TEST_F(WhisperModelManagerTest, AnotherProgramGoesOnWithACancelledDownloadOrForgetsIt) {
  leavePartial(1'000'000);
  EXPECT_EQ(error(), QString());
  restart();
  EXPECT_TRUE(manager().downloadedModels().empty());
  EXPECT_EQ(manager().partialDownloadBytes(known("base")), 1'000'000);
  download();
  expectInstalled();
  EXPECT_EQ(ranges(), QByteArrayList{"bytes=1000000-"});
  std::erase(progress, 0.0);
  EXPECT_GT(progress.front(), 1.0 / 3);

  leavePartial(1'000'000);
  download(true);
  expectInstalled();
  EXPECT_EQ(ranges(), QByteArrayList{QByteArray()});
  leavePartial(500'000);
  runTask(executor, manager().deleteModel(manager().downloadedModels()[0]));
  EXPECT_EQ(allFiles(), QStringList());
}

// Whatever the server or the disk says about the first part, the result is the right file.
TEST_F(WhisperModelManagerTest, APartThatDoesNotFitStartsOver) {
  const QByteArray range = "bytes=1000000-";
  const auto resume = [&](const char* what) {
    restart();
    QDir(configuration.modelsDirectory).removeRecursively();
    leavePartial(1'000'000);
    return what;
  };
  const struct {
    const char* what;
    int status;
    QList<HttpHeader> headers;
  } answers[] = {
      {"416", 416, {{"Content-Range", "bytes */3000000"}}},
      {"no Content-Range", 206, {}},
      {"another start", 206, {{"Content-Range", "bytes 0-12/3000000"}}},
      {"another length", 206, {{"Content-Range", "bytes 1000000-1000012/4000000"}}},
      {"another version", 206, {{"Content-Range", "bytes 1000000-2999999/3000000"}, {"ETag", "\"v2\""}}},
  };
  for (const auto& [what, status, headers] : answers) {
    SCOPED_TRACE(resume(what));
    serve([&, status = status, headers = headers](FakeHttpAnswer& answer) {
      if (answer.statusCode == 206) answer = {.statusCode = status, .headers = headers, .body = "hostile bytes"};
    });
    download();
    EXPECT_EQ(ranges(), QByteArrayList({range, ""}));
    expectInstalled();
  }
  for (const char* tag : {etag, "\"v2\""}) {
    SCOPED_TRACE(resume("a 200 answer"));
    downloader.answer = [&](const HttpDownloadRequest&) { return FakeHttpDownloader::serve({}, model, tag); };
    download();
    EXPECT_EQ(ranges(), QByteArrayList{range});
    expectInstalled();
  }

  const QString part = path(".ggml-base.bin.part"), record = part + ".json";
  const auto editRecord = [&](const QByteArray& from, const QByteArray& to) {
    QByteArray text = readFile(record);
    ASSERT_TRUE(text.contains(from)) << text.constData();
    writeFile(record, text.replace(from, to));
  };
  const std::pair<const char*, std::function<void()>> damages[] = {
      {"record damaged", [&] { writeFile(record, "{\"url\": "); }},
      {"record gone", [&] { QFile::remove(record); }},
      {"a weak tag only", [&] { editRecord("\\\"v1\\\"", "W/\\\"v1\\\""); }},
      {"from another hub", [&] { editRecord("hub.example", "old.example"); }},
      {"more bytes than announced", [&] { writeFile(part, content(3'000'001)); }},
      {"part gone", [&] { QFile::remove(part); }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(resume(what));
    damage();
    download();
    EXPECT_EQ(ranges(), QByteArrayList{QByteArray()});
    expectInstalled();
  }

  resume("complete");
  writeFile(part, content(modelBytes, 7));
  download();
  expectError("models.error.checksumFailed");
  EXPECT_EQ(allFiles(), QStringList());
  resume("complete and right");
  writeFile(part, model);
  download();
  expectInstalled();
  EXPECT_TRUE(downloader.requests.empty());
}

TEST_F(WhisperModelManagerTest, AServerThatNeverContinuesEndsInAnError) {
  leavePartial(1'000'000);
  serve([](FakeHttpAnswer& answer) {
    answer.breaksAfter = 1'200'000;
    if (answer.statusCode == 206) answer.headers = {{"Content-Range", "bytes 7-8/9"}};
  });
  download();
  EXPECT_TRUE(error().endsWith("error.url.badServerResponse")) << error().toStdString();
  EXPECT_EQ(downloader.requests.size(), 3u);
}

TEST_F(WhisperModelManagerTest, CancellingIsNoErrorAndADownloadMayFollowAtOnce) {
  serve([](FakeHttpAnswer& answer) { answer.pieceDelay = 1s; });
  TaskScope scope(executor);
  const auto first = beginDownload(scope, 0.2);
  runTask(executor, manager().download(known("base")));
  EXPECT_FALSE(first.isDone()) << "the second only says that there is one already";

  manager().cancelDownload("base");
  EXPECT_TRUE(manager().downloadingModels().isEmpty());
  EXPECT_TRUE(manager().downloadProgress().isEmpty());
  auto third = scope.spawn(manager().download(known("base")));
  executor.runUntil([&] { return first.isDone(); });
  EXPECT_EQ(error(), QString());
  EXPECT_EQ(manager().downloadingModels(), QSet<QString>{"base"}) << "the end of the first is not the end of the third";
  executor.runUntil([&] { return third.isDone(); });
  expectInstalled();
  for (const char* name : {"base", "no such model"}) manager().cancelDownload(name);
}

TEST_F(WhisperModelManagerTest, CancellingTheCallersTaskCancelsTheDownload) {
  downloader.answer = [](const HttpDownloadRequest&) {
    return FakeHttpAnswer{.openError = UrlError{UrlError::cannotConnectToHost, {}, {}}};
  };
  TaskScope scope(executor);
  auto handle = scope.spawn(manager().download(known("base")));
  executor.runUntil([&] { return downloader.requests.size() == 2; });
  executor.runReady();
  handle.cancel();
  EXPECT_THROW(runTask(executor, handle.join()), Cancelled);
  EXPECT_EQ(downloader.requests.size(), 2u);
  EXPECT_EQ(error(), QString());
  EXPECT_TRUE(manager().downloadingModels().isEmpty());
  EXPECT_EQ(allFiles(), QStringList());
}

TEST_F(WhisperModelManagerTest, TheManagersEndClosesEverythingAndKeepsThePart) {
  serve([](FakeHttpAnswer& answer) { answer.pieceDelay = 1s; });
  {
    TaskScope scope(executor);
    const auto handle = beginDownload(scope, 0.5);
  }
  restart();
  executor.runUntilIdle();
  EXPECT_EQ(downloader.openBodies, 0);
  EXPECT_EQ(allFiles(), QStringList({".ggml-base.bin.part", ".ggml-base.bin.part.json"}));
  download();
  expectInstalled();
}

TEST_F(WhisperModelManagerTest, ASecondProgramIsToldAndDisturbsNothing) {
  leavePartial(1'000'000);
  PartialDownload other(configuration.modelsDirectory, "ggml-base.bin");
  ASSERT_TRUE(other.lock());
  download(true);
  expectError("models.error.alreadyDownloading");
  manager().discardPartialDownload(known("base"));
  EXPECT_EQ(other.bytes(), 1'000'000);
  EXPECT_TRUE(downloader.requests.empty());
}

TEST_F(WhisperModelManagerTest, SpaceIsCheckedAgainstWhatIsStillMissing) {
  freeBytes = modelBytes - 1;
  download();
  expectError("models.error.noSpace");
  EXPECT_TRUE(manager().isOutOfDiskSpace());
  EXPECT_EQ(allFiles(), QStringList());
  freeBytes = -1;
  leavePartial(1'000'000);
  freeBytes = modelBytes - 1'000'000;
  download();
  expectInstalled();
}

TEST_F(WhisperModelManagerTest, ADiskThatFillsUpMeanwhileKeepsNoHiddenFile) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1'500'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  download();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, handler);
  expectError("models.error.diskFull");
  EXPECT_TRUE(manager().isOutOfDiskSpace());
  EXPECT_EQ(allFiles(), QStringList());
  EXPECT_EQ(downloader.requests.size(), 1u);
}

TEST_F(WhisperModelManagerTest, AFolderIsAHub) {
  const QString shelf = folder.filePath("my shelf");
  for (const QString& place : {QString("/ggml-base.bin"), QString(modelHubPath) + "ggml-base.bin"}) {
    for (const QString& base : {shelf, shelf + "/", QUrl::fromLocalFile(shelf).toString(QUrl::FullyEncoded)}) {
      SCOPED_TRACE((base + " " + place).toStdString());
      restart();
      QDir(configuration.modelsDirectory).removeRecursively();
      QDir(shelf).removeRecursively();
      hub = base;
      download();
      expectError("models.error.hubFileMissing");
      writeFile(shelf + place, model.left(100));
      download();
      expectError("models.error.checksumFailed");
      EXPECT_EQ(allFiles(), QStringList());
      writeFile(shelf + place, model);
      freeBytes = 10;
      download();
      expectError("models.error.noSpace");
      freeBytes = -1;
      download();
      expectInstalled();
      EXPECT_EQ(progress.back(), 1.0);
    }
  }
  EXPECT_TRUE(downloader.requests.empty());
}

TEST_F(WhisperModelManagerTest, ACancelledCopyLeavesNothing) {
  hub = folder.filePath("shelf");
  writeFile(hub + "/ggml-base.bin", content(20'000'000));
  TaskScope scope(executor);
  const auto handle = beginDownload(scope);
  manager().cancelDownload("base");
  executor.runUntilIdle();
  EXPECT_TRUE(handle.isDone());
  EXPECT_EQ(error(), QString());
  EXPECT_EQ(allFiles(), QStringList());
}

TEST_F(WhisperModelManagerTest, DeletesTheFileAndTheEntry) {
  for (const char* name : {"ggml-tiny.bin", "ggml-base.bin"}) writeFile(path(name), "x");
  const WhisperCppModel tiny = *manager().findDownloaded("tiny");
  runTask(executor, manager().deleteModel(known("tiny")));
  EXPECT_EQ(downloadedNames(), QStringList({"base", "tiny"})) << "without url: ignored";
  runTask(executor, manager().deleteModel(tiny));
  EXPECT_EQ(downloadedNames(), QStringList{"base"});
  EXPECT_EQ(allFiles(), QStringList{"ggml-base.bin"});
  runTask(executor, manager().deleteModel(tiny));
  EXPECT_TRUE(error().startsWith("Failed to delete Tiny (Multilingual): ")) << error().toStdString();
}

QByteArray modelHeader(quint32 vocabularySize) {
  QByteArray bytes(8, '\0');
  qToLittleEndian<quint32>(0x67676d6c, bytes.data());
  qToLittleEndian<quint32>(vocabularySize, bytes.data() + 4);
  return bytes;
}

TEST_F(WhisperModelManagerTest, ImportedModelsKeepTheirOwnNames) {
  writeFile(path("custom/doctor.en.bin"), modelHeader(51864));
  writeFile(path("custom/Völker 2.bin"), modelHeader(51865));
  for (const char* other : {"notes.txt", ".hidden.bin", "stub.bin"}) writeFile(path("custom/") + other, "no model");
  configuration.modelDisplayNames = [] { return QMap<QString, QString>{{"doctor.en", "Ward round"}}; };
  QStringList names;
  for (const auto& entry : manager().customModels()) names << entry.name + (entry.isEnglishOnly ? " (en)" : "");
  EXPECT_EQ(names, QStringList({"Völker 2", "doctor.en (en)", "stub"}));
  EXPECT_TRUE(downloadedNames().isEmpty());
  const auto found = manager().findDownloaded("doctor.en");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->displayName, "Ward round");
  EXPECT_EQ(found->url, QUrl::fromLocalFile(path("custom/doctor.en.bin")));
  runTask(executor, manager().deleteModel(*found));
  EXPECT_FALSE(manager().findDownloaded("doctor.en"));
  EXPECT_FALSE(QFile::exists(path("custom/doctor.en.bin")));
}

TEST_F(WhisperModelManagerTest, AFileNamedOnTheCommandLineGetsANameOfItsOwn) {
  writeFile(path("ggml-tiny.bin"), "x");
  writeFile(path("custom/mine.bin"), "x");
  const QString a = folder.filePath("a/mine.bin"), b = folder.filePath("b/other"), c = folder.filePath("base.bin");
  for (const QString& file : {a, b, c}) writeFile(file, modelHeader(51864));
  EXPECT_EQ(manager().addTransientModel(path("ggml-tiny.bin")), "tiny");
  EXPECT_EQ(manager().addTransientModel(path("custom/../custom/mine.bin")), "mine");
  EXPECT_EQ(manager().addTransientModel(a), a) << "the name is taken by an imported model";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(manager().addTransientModel(b), "other");
  EXPECT_EQ(manager().addTransientModel(c), c) << "the name is one of the catalogue";
  ASSERT_TRUE(manager().findDownloaded(c));
  EXPECT_TRUE(manager().findDownloaded(c)->isEnglishOnly);
  EXPECT_FALSE(manager().findDownloaded("base"));
  runTask(executor, manager().deleteModel(*manager().findDownloaded("other")));
  EXPECT_FALSE(manager().findDownloaded("other"));
  EXPECT_TRUE(QFile::exists(b)) << "not ours to delete";
}

TEST_F(WhisperModelManagerTest, WithoutNetworkADownloadWaitsAndGoesOnByItself) {
  bool isOnline = true;
  configuration.isOnline = [&] { return isOnline; };
  serve([](FakeHttpAnswer& answer) { answer.breaksAfter = 1'000'000; });
  TaskScope scope(executor);
  const auto handle = beginDownload(scope, 0.3);
  isOnline = false;
  downloader.answer = [](const HttpDownloadRequest&) {
    return FakeHttpAnswer{.openError = UrlError{UrlError::cannotFindHost, {}, "no"}};
  };
  executor.runUntil([&] { return manager().waitingModels() == QSet<QString>{"base"}; });
  const size_t requests = downloader.requests.size();
  executor.advance(std::chrono::hours(3));
  EXPECT_EQ(downloader.requests.size(), requests);
  EXPECT_FALSE(handle.isDone());
  isOnline = true;
  serve();
  executor.runUntil([&] { return handle.isDone(); });
  expectInstalled();
  EXPECT_TRUE(manager().waitingModels().isEmpty());
  EXPECT_EQ(ranges().back(), "bytes=1000000-");
  for (const auto& request : downloader.requests) EXPECT_EQ(request.idleTimeout, 60s);
}

}  // namespace
}  // namespace quillmere
