// The commit of complete entries on the committer's thread, and the publication of an entry's status.
#pragma once

#include "engine/batch/ConvertJob.h"
#include "engine/batch/EntryCommitter.h"
#include "engine/batch/EntryRecord.h"

namespace quarnix {

// Commits the group's outputs (flushed to the device, each moved to its name, numbered when that is taken,
// and its folder flushed), in order, then publishes each entry's status: converted only once its output
// is durable under its name; a failed commit fails its entry and removes its output.
void CommitAndPublish(CConvertJob& job, EntryCommitter::Group& group);

// Publishes the entry's final status with its output name, reason and method.
void PublishEntry(CConvertJob& job, int index, const EntryRecord& entry);

} // namespace quarnix
