#pragma once
// The export's file writer: one thread that encodes and writes the frames
// the export has read back from the GPU, in the order they were handed
// over, while the main thread goes on with the next frame's step. At most
// EXPORT_WRITER_MAX_IN_FLIGHT frames wait or are being written; handing
// over one more waits for room, so memory stays bounded. Each file is
// written under a temporary name and renamed once complete. The first
// failure is kept and every frame handed over after it is dropped unwritten;
// the export driver collects it and ends the run. Beside a CPU driver whose
// threads are bound, the writer takes only the CPUs they leave idle, except
// while the export waits for it (platform::background_threads).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/export/export_image_frame.h"
#include "vdb/frame_export.h"

namespace app {

enum class Export_Write_Kind : uint8_t { Vdb, Image };

// One file to write: a VDB frame or an image's pixels, and its final name.
struct Export_Write_Job {
    Export_Write_Kind kind = Export_Write_Kind::Image;
    std::string path;
    int64_t frame = -1; // the run's frame that handed it over (Export_State::frames_done then)
    vdb::Vdb_Frame vdb;  // kind Vdb (owned: released once written or dropped)
    Image_Pixels image;  // kind Image
};

// A write that failed: which kind, the job's frame, and "\"<path>\":
// <reason>". The frames before it are whole: every file handed over before
// the failed one was written, every one after it dropped.
struct Export_Write_Failure {
    bool failed = false;
    Export_Write_Kind kind = Export_Write_Kind::Image;
    int64_t frame = -1;
    std::string error;
};

inline constexpr int64_t EXPORT_WRITER_MAX_IN_FLIGHT = 2;

struct Export_Writer {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Export_Write_Job> queue; // waiting, oldest first
    int64_t in_flight = 0;              // waiting or being written
    Export_Write_Failure failure;
    bool stopping = false;
    std::thread thread;
    ~Export_Writer();
};

// The process-wide writer (its thread starts with the first job).
Export_Writer& export_writer();

// Hands the job over, waiting while the writer holds its most. After a
// failure that nobody collected yet the job is dropped (false).
bool submit_export_write(Export_Writer& writer, Export_Write_Job&& job);
// The failure kept so far without waiting (empty when none); it stays kept.
Export_Write_Failure peek_export_write_failure(Export_Writer& writer);
// Waits until every job handed over is written or dropped; a failure stays
// kept for the export driver.
void wait_for_export_writes(Export_Writer& writer);
// Waits until every job handed over is written or dropped, then returns
// and clears the failure, so the next run starts clean.
Export_Write_Failure finish_export_writes(Export_Writer& writer);

} // namespace app
