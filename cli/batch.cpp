#include "batch.h"

#include "qav2tuz/qav2tuz.h"

#include "host.h"
#include "plan.h"
#include "progress.h"
#include "replace.h"
#include "reports.h"
#include "texts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
// How often the printing thread looks for an interruption while it waits for a map.
constexpr auto interruptPoll = std::chrono::milliseconds(50);

// What a worker made of one map, for the printing thread.
struct Job {
  enum State { IDLE, WORKING, READY };
  State state = IDLE;
  std::size_t map = 0;
  int translated = 0;                                   // the handle holds its translation
  qav2tuz_map_outcome refusal = QAV2TUZ_MAP_NOT_OPENED; // why it was not translated, if so
  qav2tuz_status status = QAV2TUZ_OK;                   // how the translation ended
  int opened = 0;                                       // its temporary script was created
  int written = 0;                                      // and written whole, and renamed into place
  int outOfMemory = 0;
};

// Where one map is translated and waits to be printed: a handle of its own, which holds the map's
// diagnostics, and its script under its temporary name.
struct Worker;
struct Slot {
  qav2tuz_translation *handle = nullptr;
  Replacement script;
  Job job;
  int sourceFd = -1;
  const std::atomic<int> *stop = nullptr;
  Worker *owner = nullptr;
  ~Slot() { qav2tuz_free(handle); }
};

// How many maps a worker may have translated and not yet printed: it goes on with the next map
// while the printing thread takes the ones before, and rests only when all of them wait.
constexpr std::size_t slotsPerWorker = 4;

// A thread that translates maps one after another and puts each script in place.
struct Worker {
  std::vector<std::unique_ptr<Slot>> slots;
  bool resting = false;             // waiting for a slot to be printed
  std::condition_variable released; // a slot of its has been printed, or the run stops
  std::thread thread;
};

struct Run {
  Run(const Options &options_, const Plan &plan_) : options(options_), plan(plan_), done(plan_.maps.size()) {}
  const Options &options;
  const Plan &plan;
  std::mutex mutex;
  std::condition_variable ready; // the map that the printing thread waits for is translated
  std::size_t taken = 0;         // the maps handed to workers, in order
  std::size_t waitingFor = 0;    // the map that the printing thread waits for
  std::vector<Slot *> done;      // each map's slot once it is translated, until it is printed
  std::atomic<int> stop{0};
  std::vector<std::unique_ptr<Worker>> workers;
  std::size_t running = 0; // the workers with a thread
};

bool stopping(const Slot &slot) { return slot.stop->load(std::memory_order_relaxed) || hostInterrupted(); }

// The output and read functions of a worker's translation allocate nothing.
int writeScript(void *user, const char *record, std::size_t length) {
  Slot &slot = *static_cast<Slot *>(user);
  if (stopping(slot))
    return 1;
  sinkWrite(slot.script.sink, {record, length});
  return 0;
}

int readSource(void *user, void *buffer, std::size_t size, std::size_t *count) {
  Slot &slot = *static_cast<Slot *>(user);
  if (stopping(slot))
    return 1;
  const long got = hostRead(slot.sourceFd, static_cast<unsigned char *>(buffer), size);
  if (got < 0)
    return 1;
  *count = static_cast<std::size_t>(got);
  return 0;
}

struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0)
      hostClose(fd);
  }
};

// Why a map's script may not be written, or QAV2TUZ_MAP_TRANSLATED when it may, with the permission
// bits that it gets: a script that exists is refused when it is a source of the run, without
// --force, or when it is read-only or a folder; one that replaces it gets its permission bits.
qav2tuz_map_outcome scriptRefusal(const Run &run, const MapPlan &map, unsigned &permissions) {
  const PathStatus status = map.folderIsNew ? PathStatus{} : hostPathStatus(map.script);
  permissions = status.exists ? status.permissions : hostNewFilePermissions();
  if (!status.exists)
    return QAV2TUZ_MAP_TRANSLATED;
  if (isAmong(run.plan.sources, hostFileIdentity(map.script)))
    return QAV2TUZ_MAP_REFUSED_SAME_FILE;
  if (!status.directory && !run.options.force)
    return QAV2TUZ_MAP_REFUSED_EXISTS;
  if (status.directory || !status.ownerWritable)
    return QAV2TUZ_MAP_REFUSED_READ_ONLY;
  return QAV2TUZ_MAP_TRANSLATED;
}

// Translates the slot's map into its temporary script, or finds why it is not translated.
void translateMap(Run &run, Slot &worker) {
  Job &job = worker.job;
  const MapPlan &map = run.plan.maps[job.map];
  try {
    if (map.collides) {
      job.refusal = QAV2TUZ_MAP_REFUSED_COLLISION;
      return;
    }
    FileCloser source{hostOpenSource(map.source)};
    if (source.fd < 0)
      return;
    unsigned permissions = 0;
    const qav2tuz_map_outcome refusal = scriptRefusal(run, map, permissions);
    if (refusal != QAV2TUZ_MAP_TRANSLATED) {
      job.refusal = refusal;
      return;
    }
    job.translated = 1;
    job.opened = replacementOpen(worker.script, map.script, permissions);
    worker.sourceFd = source.fd;
    job.status = qav2tuz_translate_reader(worker.handle, map.source.c_str(), readSource, &worker);
    worker.sourceFd = -1;
    // A whole script goes into place at once, here on the worker's thread: what the run prints
    // follows the order of the maps, the files need none. A script that memory or an interruption
    // cut short is not one, and stays out.
    const bool whole = job.status == QAV2TUZ_OK || job.status == QAV2TUZ_STOPPED;
    job.written =
        job.opened && replacementClose(worker.script) && whole && !stopping(worker) && replacementCommit(worker.script);
  } catch (const std::bad_alloc &) {
    job.outOfMemory = 1;
  }
}

Slot *freeSlot(Worker &worker) {
  for (const std::unique_ptr<Slot> &slot : worker.slots)
    if (slot->job.state == Job::IDLE)
      return slot.get();
  return nullptr;
}

void work(Run &run, Worker &worker) {
  std::unique_lock<std::mutex> lock(run.mutex);
  for (;;) {
    Slot *slot = nullptr;
    while (!run.stop.load() && run.taken < run.plan.maps.size() && (slot = freeSlot(worker)) == nullptr) {
      worker.resting = true;
      worker.released.wait(lock);
      worker.resting = false;
    }
    if (slot == nullptr)
      return;
    slot->job = Job{};
    slot->job.map = run.taken++;
    slot->job.state = Job::WORKING;
    lock.unlock();
    translateMap(run, *slot);
    lock.lock();
    slot->job.state = Job::READY;
    run.done[slot->job.map] = slot;
    if (run.waitingFor == slot->job.map)
      run.ready.notify_one();
  }
}

// Ends the run's threads and removes what they leave, however the run ends.
struct RunCloser {
  Run &run;
  ~RunCloser() {
    {
      const std::lock_guard<std::mutex> lock(run.mutex);
      run.stop.store(1);
    }
    for (const std::unique_ptr<Worker> &worker : run.workers)
      worker->released.notify_one();
    for (const std::unique_ptr<Worker> &worker : run.workers)
      if (worker->thread.joinable())
        worker->thread.join();
    run.workers.clear(); // each worker's temporary script goes with it
  }
};

// Makes `count` workers; with more than one, each on a thread of its own. (With one, or when no
// thread can start, the printing thread translates each map itself.)
void startWorkers(Run &run, std::size_t count) {
  run.workers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    for (std::size_t k = 0; k < (count > 1 ? slotsPerWorker : 1); ++k) {
      auto slot = std::make_unique<Slot>();
      slot->handle = qav2tuz_new();
      if (slot->handle == nullptr)
        throw std::bad_alloc();
      qav2tuz_set_script_fn(slot->handle, writeScript, slot.get());
      slot->stop = &run.stop;
      slot->owner = worker.get();
      sinkStart(slot->script.sink, -1);
      worker->slots.push_back(std::move(slot));
    }
    run.workers.push_back(std::move(worker));
  }
  if (count < 2)
    return;
  for (const std::unique_ptr<Worker> &worker : run.workers) {
    try {
      worker->thread = std::thread(work, std::ref(run), std::ref(*worker));
    } catch (const std::system_error &) {
      break; // the threads that started do the work; with none, the printing thread does it
    }
    ++run.running;
  }
}

// The slot that holds map `index` once it is translated; nullptr once an interruption is caught.
Slot *waitFor(Run &run, std::size_t index, Progress &progress) {
  if (run.running == 0) { // no thread of its own: the map is translated here
    Slot &slot = *run.workers.front()->slots.front();
    slot.job = Job{};
    slot.job.map = index;
    progressShow(progress, index, run.plan.maps.size(), run.plan.maps[index].source);
    translateMap(run, slot);
    return hostInterrupted() ? nullptr : &slot;
  }
  std::unique_lock<std::mutex> lock(run.mutex);
  for (;;) {
    if (hostInterrupted())
      return nullptr;
    if (run.done[index] != nullptr)
      return run.done[index];
    lock.unlock();
    progressShow(progress, index, run.plan.maps.size(), run.plan.maps[index].source);
    lock.lock();
    run.waitingFor = index;
    if (run.done[index] == nullptr)
      run.ready.wait_for(lock, interruptPoll);
  }
}

void release(Run &run, Slot &slot) {
  const std::lock_guard<std::mutex> lock(run.mutex);
  run.done[slot.job.map] = nullptr;
  slot.job.state = Job::IDLE;
  if (slot.owner->resting)
    slot.owner->released.notify_one();
}

// Prints what became of one map and feeds the report; answers 1 when the map was translated to its
// end and its script written.
int printMap(Run &run, Slot &worker, qav2tuz_report *report, std::vector<char> &line, Sink &console,
             Progress &progress) {
  const Job &job = worker.job;
  const MapPlan &map = run.plan.maps[job.map];
  if (job.outOfMemory || (job.translated && job.status == QAV2TUZ_NO_MEMORY))
    throw std::bad_alloc();
  reportCheck(qav2tuz_report_begin_map(report, map.source.c_str(), map.script.c_str()));
  if (!job.translated) {
    const std::string_view text = job.refusal == QAV2TUZ_MAP_REFUSED_EXISTS      ? msg::refusedExists
                                  : job.refusal == QAV2TUZ_MAP_REFUSED_READ_ONLY ? msg::refusedReadOnly
                                  : job.refusal == QAV2TUZ_MAP_REFUSED_SAME_FILE ? msg::refusedSameFile
                                  : job.refusal == QAV2TUZ_MAP_REFUSED_COLLISION ? msg::refusedCollision
                                                                                 : msg::sourceNotFound;
    progressMakeRoom(progress);
    sinkFormat(console, text, {map.source, map.script});
    reportCheck(qav2tuz_report_end_map(report, nullptr, job.refusal));
    return 0;
  }
  const std::size_t count = qav2tuz_get_diagnostic_count(worker.handle);
  for (std::size_t i = 0; i < count; ++i) {
    const qav2tuz_diagnostic *diagnostic = qav2tuz_get_diagnostic(worker.handle, i);
    std::size_t length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
    if (length >= line.size()) { // it did not fit: once more, with room for it
      line.resize(length + 1);
      length = qav2tuz_format_diagnostic(diagnostic, line.data(), line.size());
    }
    progressMakeRoom(progress);
    sinkWrite(console, {line.data(), length});
    reportCheck(qav2tuz_report_add_diagnostic(report, diagnostic));
  }
  const int written = job.opened && job.written;
  if (!written)
    progressMakeRoom(progress);
  if (!job.opened)
    sinkFormat(console, msg::unableToOpen, {map.script});
  else if (!written)
    sinkFormat(console, msg::unableToWrite, {map.script});
  replacementAbandon(worker.script);
  reportCheck(
      qav2tuz_report_end_map(report, worker.handle, written ? QAV2TUZ_MAP_TRANSLATED : QAV2TUZ_MAP_NOT_WRITTEN));
  return written && job.status == QAV2TUZ_OK;
}

std::size_t threadCount(const Options &options, std::size_t maps) {
  std::size_t count = options.jobs;
  if (count == 0)
    count = std::thread::hardware_concurrency();
  if (count == 0)
    count = 1;
  if (count > maxJobs)
    count = maxJobs;
  return count < maps ? count : maps;
}

// Ends a run that an interruption stopped: what was printed stands, nothing else is written.
int interruptedRun(Sink &console, Progress &progress) {
  progressClear(progress);
  sinkFlush(console);
  hostWriteAll(2, msg::interrupted.data(), msg::interrupted.size());
  return exitFailure;
}

int runMaps(const Options &options, int argc, char **argv, Sink &console, Progress &progress) {
  hostNewFilePermissions(); // asked once before any thread runs: asking sets the process's mask
  hostCatchInterrupts();
  progressStart(progress);
  Plan plan;
  planMaps(options, argc, argv, plan, console);
  if (hostInterrupted())
    return interruptedRun(console, progress);
  ReportPointer report = reportNew(options);
  int result = plan.folderUnread ? exitFailure : exitSuccess;
  if (plan.maps.empty()) {
    sinkFormat(console, msg::noMapFound, {});
    result = exitFailure;
  }
  {
    Run run(options, plan);
    const RunCloser closer{run};
    if (!plan.maps.empty()) {
      // The progress line stands from the start, whether or not the first map is done by the
      // time the printing is at it.
      progressShow(progress, 0, plan.maps.size(), plan.maps.front().source);
      startWorkers(run, threadCount(options, plan.maps.size()));
    }
    std::vector<char> line(256);
    for (std::size_t index = 0; index < plan.maps.size(); ++index) {
      Slot *worker = waitFor(run, index, progress);
      if (worker == nullptr)
        return interruptedRun(console, progress);
      if (!printMap(run, *worker, report.get(), line, console, progress))
        result = exitFailure;
      if (run.running > 0)
        release(run, *worker);
      if (progressWantsFlush(progress))
        sinkFlush(console); // the lines stand on the terminal before the progress line comes back
    }
  }
  progressClear(progress);
  reportSummary(report.get(), console);
  if (!reportWriteFiles(report.get(), options, plan.sources, console))
    result = exitFailure;
  return result;
}

} // namespace

int batchRun(const Options &options, int argc, char **argv, Sink &console) {
  Progress progress;
  try {
    return runMaps(options, argc, argv, console, progress);
  } catch (const std::bad_alloc &) {
    progressClear(progress);
    throw;
  }
}
