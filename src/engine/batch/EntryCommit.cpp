#include "engine/batch/EntryCommit.h"

#include "engine/io/OutputFile.h"
#include "engine/io/OutputName.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace quarnix {

namespace {

// What the commit of a complete output came to: the final name and notes, or the failed step.
void ApplyCommitResult(EntryRecord& entry, const CommitResult& commit, bool overOriginal) {
    switch (commit.failedStep) {
    case CommitStep::kNone:
        entry.outputPath = commit.committedPath;
        if (entry.replaceOriginal && !overOriginal) {
            const int removed = CreatedOutput::RemoveOriginal(entry.inputPath, entry.inputIdentity);
            AddNote(entry.note, removed == 0 ? OriginalRemovedNote(FileNameOf(entry.inputPath))
                                             : OriginalKeptNote(FileNameOf(entry.inputPath)));
        }
        if (entry.inputCutShort) {
            AddNote(entry.note, CutShortNote());
        }
        if (commit.way == CommitWay::kPlaceholder) {
            AddNote(entry.note, PlaceholderCommitNote());
        }
        return;
    case CommitStep::kFlush:
        FailEntry(entry, FailedStep::kWriteOutput, "flushing the output to the disk", commit.error);
        return;
    case CommitStep::kOriginalChanged:
        FailEntry(entry, FailedStep::kInputChanged, "replacing an original that did not change meanwhile",
                  commit.error);
        return;
    case CommitStep::kFolderMoved:
        FailEntry(entry, FailedStep::kFolderMoved, "moving the output to its name", commit.error);
        return;
    case CommitStep::kNotOurs:
        FailEntry(entry, FailedStep::kOutputVanished, "finding the finished output", commit.error);
        return;
    case CommitStep::kRename:
        FailEntry(entry,
                  commit.error == AVERROR(EINVAL) ? FailedStep::kOutputName : FailedStep::kCommitOutput,
                  "moving the output to its name", commit.error);
        return;
    }
}

// The first step of an entry's commit, once its output has the input's date and permissions: it is flushed
// to the device and moved to its name (numbered when that is taken). Returns true when the commit waits for
// its folder's flush; an original is replaced (or removed) only with the folder flushed at once.
bool NameEntryOutput(EntryRecord& entry, CommitResult& named) {
    if (entry.replaceOriginal) {
        // Under its own name in one rename; under another name (its container changed) beside it, and only
        // then is the original removed.
        const bool overOriginal = entry.outputPath == entry.inputPath;
        ApplyCommitResult(entry,
                          overOriginal ? entry.outputFile.CommitOver(entry.inputPath, entry.inputIdentity)
                                       : entry.outputFile.Commit(entry.outputPath),
                          overOriginal);
        return false;
    }
    named = entry.outputFile.CommitName(entry.outputPath);
    if (named.failedStep != CommitStep::kNone) {
        ApplyCommitResult(entry, named, false);
        return false;
    }
    return true;
}

// From this many outputs waiting together (small files written faster than they are flushed), their file
// system is flushed as a whole instead of each file and its folder: on a file system without a journal,
// each file's flush also writes its folder, which the worker dirties again with every file it creates.
constexpr std::size_t kGroupForOneFlush = 4;

// The entries of a group that share the file system flushes: plain outputs (no original to replace) on
// the device of the first one; none when they are fewer than kGroupForOneFlush.
std::vector<bool> SharedFlushMembers(const EntryCommitter::Group& group, int& fileSystemFd) {
    std::vector<bool> shared(group.size(), false);
    std::size_t members = 0;
    const CreatedOutput* first = nullptr;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const EntryRecord& entry = *group[i];
        if (entry.replaceOriginal || !entry.outputFile.created()) {
            continue;
        }
        first = first != nullptr ? first : &entry.outputFile;
        if (entry.outputFile.device() == first->device()) {
            shared[i] = true;
            ++members;
        }
    }
    if (members < kGroupForOneFlush) {
        std::fill(shared.begin(), shared.end(), false);
        fileSystemFd = -1;
        return shared;
    }
    fileSystemFd = first->fd();
    return shared;
}

} // namespace

// The commit of complete entries (on the committer's thread), then their statuses: every output is named
// first, then each folder flushed (the first flush makes all names given in it durable), and only then is
// an entry converted. Where the group shares file system flushes, one flush before the names makes every
// file's data durable and one after them every name; where either fails, each file is flushed on its own,
// so that a failure is the failing file's.
void CommitAndPublish(CConvertJob& job, EntryCommitter::Group& group) {
    for (const auto& entry : group) {
        entry->outputFile.KeepDateAndMode(entry->inputIdentity);
    }
    int fileSystemFd = -1;
    std::vector<bool> shared = SharedFlushMembers(group, fileSystemFd);
    if (fileSystemFd >= 0 && ::syncfs(fileSystemFd) != 0) {
        std::fill(shared.begin(), shared.end(), false);
    }
    std::vector<CommitResult> named(group.size());
    std::vector<bool> awaitingFlush(group.size(), false);
    bool anySharedNamed = false;
    for (std::size_t i = 0; i < group.size(); ++i) {
        EntryRecord& entry = *group[i];
        if (!shared[i]) {
            awaitingFlush[i] = NameEntryOutput(entry, named[i]);
            continue;
        }
        named[i] = entry.outputFile.CommitName(entry.outputPath, CreatedOutput::Flushed::kAlready);
        awaitingFlush[i] = named[i].failedStep == CommitStep::kNone;
        anySharedNamed = anySharedNamed || awaitingFlush[i];
        if (!awaitingFlush[i]) {
            ApplyCommitResult(entry, named[i], false);
        }
    }
    const bool namesFlushed = anySharedNamed && ::syncfs(fileSystemFd) == 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        EntryRecord& entry = *group[i];
        if (awaitingFlush[i]) {
            const auto folder = shared[i] && namesFlushed ? CreatedOutput::Flushed::kAlready
                                                          : CreatedOutput::Flushed::kNotYet;
            ApplyCommitResult(entry, entry.outputFile.FlushFolder(std::move(named[i]), folder), false);
        }
        if (entry.failed) {
            DiscardOutput(entry);
        }
        PublishEntry(job, entry.index, entry);
    }
}

void PublishEntry(CConvertJob& job, int index, const EntryRecord& entry) {
    const auto at = static_cast<std::size_t>(index);
    FileStatus status = kFileStatusConverted;
    if (entry.failed) {
        status = kFileStatusFailed;
        job.m_entryReasons[at] = entry.reason.empty()
                                     ? PlainFailureReason(FailedStep::kWriteOutput, entry.lastError)
                                     : entry.reason;
    } else if (entry.cancelled) {
        status = kFileStatusPending;
    } else {
        job.m_outputPaths[at] = entry.outputPath;
        job.m_entryReasons[at] = entry.note;
        job.m_entryMethods[at] = entry.method.empty() ? "remuxed" : entry.method;
        job.m_entryWriteMethods[at] = entry.writeMethod;
    }
    job.m_fileStatus[at].store(status, std::memory_order_release);
}

} // namespace quarnix
