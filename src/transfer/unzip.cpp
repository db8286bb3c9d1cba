#include "transfer/unzip.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "log/logger.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_trail.h"
#include "transfer/archive_order_log.h"
#include "transfer/closer_pool.h"
#include "transfer/entry_file.h"
#include "transfer/entry_path.h"
#include "transfer/failed_steps.h"
#include "transfer/own_folders.h"
#include "transfer/paths_in_flight.h"
#include "transfer/trail_shelf.h"
#include "transfer/unzip_bin_pattern.h"
#include "transfer/unzip_pool.h"
#include "transfer/zip_archive.h"

namespace {

// Releases the extraction's count of the wait group when Unzip returns. Declared first
// in Unzip, it is destroyed last: after the archive and every file are closed.
class ReleaseOnReturn {
public:
    explicit ReleaseOnReturn(WaitGroup& wg) : wg_(wg) {}
    ~ReleaseOnReturn() { wg_.done(); }
    ReleaseOnReturn(const ReleaseOnReturn&) = delete;
    ReleaseOnReturn& operator=(const ReleaseOnReturn&) = delete;

private:
    WaitGroup& wg_;
};

// On POSIX a folder without owner permissions could not take the entries that follow;
// folders get at least those, the way the Windows build ignores folder permissions.
constexpr unsigned folderOwnerPermissions = 0700;

// What the extraction's log may hold back while an earlier entry is still being written.
constexpr std::size_t maxHeldLogEntries = 4096;
constexpr std::size_t maxHeldLogBytes = 1024 * 1024;

// Each worker's copy buffer.
constexpr std::size_t copyBufferSize = 256 * 1024;

// Written files waiting for a closer: one for each closer is enough to keep them all busy
// while the writers wait for room, and bounds the open files at twice the closers.
constexpr std::size_t closerQueueCapacity = fileClosers;

// A file entry on its way: handed from the entry loop to a worker, and from the worker to
// a closer. Its failed steps name its entry and path, so it stays in one place, shared by
// whichever thread holds it, until the entry is done.
struct FileEntryJob {
    ZipEntry entry;
    std::string relative;
    std::string path;
    EntryMode mode;
    std::size_t logged;
    std::vector<FailedStep> failed;
};

class Extraction {
public:
    Extraction(ZipArchive& archive, const std::string& target, ProgressBar& bar, OneShotSignal& binReady,
               ErrorTally& errors)
        : archive_(archive),
          target_(cleanPath(target)),
          bar_(bar),
          binReady_(binReady),
          errors_(errors),
          folders_(target_),
          workerFolders_(target_) {}

    // The first pass: how many entries there are and how many are bin files.
    void count() {
        for (const ZipEntry& entry : archive_.entries()) {
            ++zipCount_;
            if (matchesBinPattern(entry.name)) ++binCount_;
        }
        if (binCount_ == 0) binReady_.give();
        // An archive without entries has nothing left to do: its bar shows it finished.
        bar_.setTotal(zipCount_, /*complete=*/zipCount_ == 0);
    }

    // The second pass; false when a folder could not be created, which ends it. Entries
    // are taken in order here; each file entry is written by a worker of `pool` and closed
    // by `closers`, with every step and failure of its own as in the serial extraction,
    // and counted on the bar when its worker begins it. What one entry can change for another stays in
    // order: a folder entry, like a file, waits for the earlier files tied to its path (a
    // file may stand at its path or on the way to it), and it is made before the entries
    // after it are handed over, so that they find it. Every entry logs in archive order.
    bool extractAll(UnzipPool& pool, CloserPool& closers) {
        for (const ZipEntry& entry : archive_.entries()) {
            const std::size_t logged = log_.open();
            std::string path = joinEntryPath(target_, entry.name);
            std::string relative = pathBelowFolder(path, target_);
            // The installer's own folders take nothing from the archive: an entry there
            // could overwrite the archive being read or forge the daily log.
            if (relative.empty() || liesInOwnFolder(relative)) {
                bar_.increment(1);
                errors_.countOne();
                log_.log(logged, loggedPath(path) + ": illegal file path\r\n");
                log_.finish(logged);
                continue;
            }
            const EntryMode mode = maskedEntryMode(entry);
            if (mode.isFolder) {
                bar_.increment(1);
                inFlight_.claim(relative);
                const bool made = makeFolderIfMissing(relative, path, mode, logged);
                inFlight_.release(relative);
                log_.finish(logged);
                if (!made) return false;
                continue;
            }
            inFlight_.claim(relative);
            auto job = std::make_shared<FileEntryJob>(
                FileEntryJob{entry, std::move(relative), std::move(path), mode, logged, {}});
            pool.run([this, &closers, job = std::move(job)](std::span<char> buffer) {
                bar_.increment(1);
                extractFile(job, closers, buffer);
            });
        }
        pool.drain();
        return true;
    }

private:
    // Like other extraction tools, the process's umask takes its bits from every entry, so
    // that what the archive marks writable for all does not end up so on disk.
    EntryMode maskedEntryMode(const ZipEntry& entry) const {
        EntryMode mode = entryMode(entry);
        mode.permissions &= ~creationMask_;
        return mode;
    }

    bool makeFolderIfMissing(const std::string& relative, const std::string& path, const EntryMode& mode,
                             std::size_t logged) {
        // Something already there (a link included), or a status that cannot be read
        // (a link or a file on the way), is left alone.
        if (!platform::isMissing(folders_.query(relative))) return true;
        if (MaybeFailure failure = folders_.makeFolders(relative, mode.permissions | folderOwnerPermissions)) {
            log_.log(logged, "Error creating " + loggedPath(path) + ": " + loggedReason(*failure, path) + "\n");
            errors_.countOne();
            return false;
        }
        return true;
    }

    // Writes the file and hands it to `closers`; the entry is done once its close has
    // returned. An entry whose data cannot be opened is skipped: opening the target would
    // truncate an existing file with nothing to write into it.
    void extractFile(const std::shared_ptr<FileEntryJob>& job, CloserPool& closers, std::span<char> buffer) {
        Expected<std::unique_ptr<ByteReader>> data = archive_.openEntry(job->entry);
        if (!data) {
            job->failed.push_back(FailedStep{"Error opening", data.failure(), {}});
            finishFile(*job);
            return;
        }
        WrittenEntryFile written = [&] {
            TrailShelf::Loan folders = workerFolders_.borrow(job->relative);
            return writeEntryFile(**data, job->entry, job->mode,
                                  EntryFileTarget{folders.trail(), job->relative, job->path}, buffer);
        }();
        (*data)->close();
        job->failed = std::move(written.failed);
        closers.close(std::move(written.file), [this, job](const MaybeFailure& closed) {
            noteEntryFileClose(closed, job->entry, job->failed);
            finishFile(*job);
        });
    }

    // Logs and counts the entry's failed steps in its turn, and counts a bin file as on
    // disk, whichever thread finishes the last one.
    void finishFile(FileEntryJob& job) {
        if (!job.failed.empty()) report(job.logged, job.failed, job.path);
        log_.finish(job.logged);
        if (matchesBinPattern(job.entry.name) && ++unzippedBins_ == binCount_) binReady_.give();
        inFlight_.release(job.relative);
    }

    // Counts each failed step of the entry `logged` at `path`, and logs them as one entry.
    void report(std::size_t logged, const std::vector<FailedStep>& failed, const std::string& path) {
        for (std::size_t i = 0; i < failed.size(); ++i) errors_.countOne();
        log_.log(logged, failedStepsMessage(failed, path));
    }

    ZipArchive& archive_;
    const std::string target_;
    const unsigned creationMask_ = platform::fileCreationMask();
    ProgressBar& bar_;
    OneShotSignal& binReady_;
    ErrorTally& errors_;
    std::int64_t zipCount_ = 0;
    std::int64_t binCount_ = 0;
    std::atomic<std::int64_t> unzippedBins_ = 0;
    PathsInFlight inFlight_;
    // The folders on the way to the last folder entry, and those of the file entries:
    // each entry opens only what its path does not share with an earlier one.
    platform::FolderTrail folders_;
    TrailShelf workerFolders_;
    ArchiveOrderLog log_{maxHeldLogEntries, maxHeldLogBytes};
};

}  // namespace

void Unzip(std::shared_ptr<platform::File> archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors) {
    Unzip(std::move(archive), target, bar, wg, binReady, errors, std::max(1u, std::thread::hardware_concurrency()));
}

void Unzip(std::shared_ptr<platform::File> archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors, unsigned workers) {
    const ReleaseOnReturn release(wg);
    logEntry("Unzip Started\r\n");
    const std::string name = archive->path();
    Expected<ZipArchive> opened = ZipArchive::open(std::move(archive));
    if (!opened) {
        errors.countOne();
        // The failure may quote the archive's names: escaped and bounded like an entry's.
        logEntry("Error opening " + loggedPath(name) + ": " + loggedReason(opened.failure(), {}) + "\r\n");
        return;
    }
    Extraction extraction(*opened, target, bar, binReady, errors);
    extraction.count();
    bool finished = false;
    {
        // Every file handed to the closers is closed, and its entry done, when they are
        // gone; they outlive the workers that hand the files over.
        CloserPool closers(fileClosers, closerQueueCapacity);
        // Every worker has finished when the pool is gone.
        UnzipPool pool(workers, copyBufferSize);
        finished = extraction.extractAll(pool, closers);
    }
    if (finished) logEntry("Unzip Complete\r\n");
}
