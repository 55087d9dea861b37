/*
 * Passes export files from the submitting thread to one writer thread through a queue guarded by a
 * mutex. A single condition variable serves both directions: a new job wakes the writer, and a
 * finished one wakes callers waiting for room or for nothing in flight. The in-flight count rises
 * at submission and falls only once the job has been written or dropped and then released, so it
 * also covers the job already taken off the queue.
 */
#include "app/export/export_writer.h"

#include <cerrno>
#include <cstring>

#include "base/context.h"
#include "platform/platform.h"

namespace app {

namespace {

// Writes one job; on failure fills `error` with the file and the reason.
bool write_job(Export_Write_Job& job, std::string& error) {
    std::string reason;
    bool written = false;
    if (job.kind == Export_Write_Kind::Vdb) {
        // Cleared first so that an error code left by an earlier call is not reported as this
        // frame's reason.
        errno = 0;
        written = vdb::write_vdb_frame(job.vdb, job.path);
        if (!written) reason = errno != 0 ? std::strerror(errno) : "the VDB file could not be made";
    } else {
        written = write_image_pixels(job.path, job.image, &reason);
        if (!written) LOG_ERROR("Could not write the exported image %s: %s", job.path.c_str(), reason.c_str());
    }
    if (!written) error = "\"" + job.path + "\": " + reason;
    return written;
}

void release_job(Export_Write_Job& job) {
    if (job.kind == Export_Write_Kind::Vdb) vdb::release_vdb_frame(job.vdb);
    job.image.bytes = {};
}

// Waits on `changed` until `done`; while the export waits for the writer,
// the writer keeps its ordinary priority (see background_threads).
template <typename Done> void wait_for_writer(Export_Writer& writer, std::unique_lock<std::mutex>& lock, Done done) {
    // A condition that already holds returns here, without touching the writer's priority.
    if (done()) return;
    platform::background_threads_begin_wait(platform::background_threads());
    writer.changed.wait(lock, done);
    platform::background_threads_end_wait(platform::background_threads());
}

void run_writer(Export_Writer* w) {
    // The writer gives way to a CPU driver's bound threads: the next step
    // runs meanwhile, and its dispatches wait for their slowest thread.
    platform::background_threads_add(platform::background_threads(), "mv-writer");
    std::unique_lock lock(w->mutex);
    for (;;) {
        w->changed.wait(lock, [&] { return w->stopping || !w->queue.empty(); });
        // Stopping alone does not end the loop: jobs still queued are worked off first.
        if (w->queue.empty()) break; // stopping with nothing left
        Export_Write_Job job = std::move(w->queue.front());
        w->queue.pop_front();
        // Stays valid after unlocking: only this thread sets a failure, and it is cleared only
        // when nothing is in flight.
        const bool skip = w->failure.failed;
        lock.unlock();
        std::string error;
        // A skipped job counts as written, so it records no failure of its own.
        const bool written = skip || write_job(job, error);
        release_job(job);
        lock.lock();
        if (!written && !w->failure.failed) w->failure = {true, job.kind, job.frame, std::move(error)};
        w->in_flight -= 1;
        w->changed.notify_all();
    }
    lock.unlock();
    platform::background_threads_remove(platform::background_threads());
}

} // namespace

Export_Writer::~Export_Writer() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

Export_Writer& export_writer() {
    static Export_Writer writer;
    return writer;
}

bool submit_export_write(Export_Writer& writer, Export_Write_Job&& job) {
    std::unique_lock lock(writer.mutex);
    if (!writer.thread.joinable()) writer.thread = std::thread(run_writer, &writer);
    // With a limit of 2, one job being written and one queued make a third wait until the count
    // falls to 1. A failure also ends the wait.
    wait_for_writer(writer, lock, [&] { return writer.failure.failed || writer.in_flight < EXPORT_WRITER_MAX_IN_FLIGHT; });
    if (writer.failure.failed) {
        lock.unlock();
        release_job(job);
        return false;
    }
    writer.in_flight += 1;
    writer.queue.push_back(std::move(job));
    writer.changed.notify_all();
    return true;
}

Export_Write_Failure peek_export_write_failure(Export_Writer& writer) {
    std::lock_guard lock(writer.mutex);
    return writer.failure;
}

void wait_for_export_writes(Export_Writer& writer) {
    std::unique_lock lock(writer.mutex);
    wait_for_writer(writer, lock, [&] { return writer.in_flight == 0; });
}

Export_Write_Failure finish_export_writes(Export_Writer& writer) {
    std::unique_lock lock(writer.mutex);
    wait_for_writer(writer, lock, [&] { return writer.in_flight == 0; });
    Export_Write_Failure failure = std::move(writer.failure);
    // Moving from the record leaves its failed flag set, so without this reset later submissions
    // would still be dropped.
    writer.failure = {};
    return failure;
}

} // namespace app
