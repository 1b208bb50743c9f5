// mixer.cpp - channels, mixer, recording and levels.
//
// Sections: channels (program side); published cursors and
// levels; recordings; mixing (device side); PCM access.
#include "core/mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace fsound {

namespace {

constexpr uint64_t lag_mask = 0xffff;

uint64_t steady_us(std::chrono::steady_clock::time_point t) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

}  // namespace

// --- channels (program side) -----------------------------------------------

namespace {

// Each element lives behind its own pointer because a type with atomic members can be neither
// copied nor moved when a vector grows.
template <typename T>
std::vector<std::unique_ptr<T>> make_n(int n) {
  std::vector<std::unique_ptr<T>> v;
  for (int i = 0; i < n; ++i) v.emplace_back(new T);
  return v;
}

}  // namespace

c_core::c_core(int channels)
    : published_(make_n<c_published>(channels)), mixer_(channels) {}

c_core::~c_core() = default;

// Lock held. Whatever the channel still owed from skipped time is dropped, and the audible
// position, origin plus heard, starts again at frame.
void c_core::restart(c_channel &c, c_published &p, unsigned frame) {
  c.index = frame;
  c.remainder = 0;
  c.behind = 0;
  p.origin.store(frame);
  p.advanced.store(0);
  p.heard.store(0);
}

// A channel named by its index is taken over even while it plays; only any_channel looks for a
// free one, the lowest first.
int c_core::play(int channel, const std::shared_ptr<c_sample> &sample) {
  auto m = program_lock();
  const int n = channel_count();
  if (channel == any_channel) {
    for (int i = 0; i < n && channel < 0; ++i)
      if (!published_[i]->playing.load()) channel = i;
    if (channel < 0) return -1;
  }
  if (channel < 0 || channel >= n) return -1;
  c_channel &c = m->channels[channel];
  c_published &p = *published_[channel];
  c.sample = sample;
  c.volume = std::clamp(sample->defaults().volume, 0, 255);
  c.pan = std::clamp(sample->defaults().pan, 0, 255);
  c.window = c_level_window{};
  restart(c, p, 0);
  p.length.store(sample->frames());
  p.frequency.store(sample->defaults().rate);
  for (int i = 0; i < level_history; ++i) {
    p.level_l[i].store(0.f);
    p.level_r[i].store(0.f);
  }
  // Set last, so that on a free channel a lock-free reader that sees playing also sees this play's
  // length and frequency.
  p.playing.store(true);
  return channel;
}

// Lock held. Length, origin and advanced stay as they are, so audible_position() still has an
// answer after the end.
void c_core::end(c_channel &c, c_published &p) {
  p.playing.store(false);
  c.sample.reset();
}

// For a channel that ran out by itself: the silent window keeps levels() from showing the last
// peak on and on.
void c_core::finish(c_channel &c, c_published &p) {
  push_levels(p, 0.f, 0.f);
  end(c, p);
}

bool c_core::stop(int channel) {
  auto m = program_lock();
  if (channel < 0 || channel >= channel_count()) return false;
  end(m->channels[channel], *published_[channel]);
  return true;
}

void c_core::stop_all() {
  auto m = program_lock();
  for (int i = 0; i < channel_count(); ++i) end(m->channels[i], *published_[i]);
}

void c_core::release(const c_sample *sample) {
  auto m = program_lock();
  for (int i = 0; i < channel_count(); ++i)
    if (m->channels[i].sample.get() == sample) end(m->channels[i], *published_[i]);
}

bool c_core::set_position(int channel, unsigned frame) {
  auto m = program_lock();
  if (channel < 0 || channel >= channel_count()) return false;
  c_channel &c = m->channels[channel];
  // Keeps index below the sample's length, which the distance in recorded_ahead() relies on.
  if (!c.sample || frame >= c.sample->frames()) return false;
  restart(c, *published_[channel], frame);
  return true;
}

bool c_core::playing(int channel) const { return published_[channel]->playing.load(); }

int c_core::frequency(int channel) const { return published_[channel]->frequency.load(); }

// Takes no lock: mix_channel() reads the rate once per block, so a change is heard from the next
// block on.
bool c_core::set_frequency(int channel, int hz) {
  c_published &p = *published_[channel];
  if (!p.playing.load()) return false;
  p.frequency.store(hz);
  return true;
}

// --- published cursors and levels -------------------------------------------

void c_core::set_output_latency(int frames) {
  latency_.store(static_cast<uint64_t>(std::clamp<int>(frames, 0, lag_mask)));
}

void c_core::set_output_latency(int frames, std::chrono::steady_clock::time_point at) {
  // 0 marks a lag that stays, so a measured one never carries it.
  uint64_t us = std::max<uint64_t>(steady_us(at), 1);
  // The low 16 bits hold at most 65535 frames, about 1.5 seconds; a longer lag is clamped so that
  // it cannot spill into the time.
  latency_.store(us << 16 | static_cast<uint64_t>(std::clamp<int>(frames, 0, lag_mask)));
}

int c_core::output_latency() const {
  uint64_t word = latency_.load();
  int64_t lag = static_cast<int64_t>(word & lag_mask);
  uint64_t at = word >> 16;
  if (at == 0) return static_cast<int>(lag);
  uint64_t now = steady_us(std::chrono::steady_clock::now());
  // A lag of 2000 frames measured 10 ms ago has shrunk by 10000 * 44100 / 1000000 = 441 to 1559.
  // The comparison comes first because the unsigned difference would wrap for a time still ahead.
  int64_t gone = now > at ? static_cast<int64_t>((now - at) * mix_rate / 1000000) : 0;
  return static_cast<int>(std::max<int64_t>(lag - gone, 0));
}

unsigned c_core::audible_position(int channel) {
  c_published &p = *published_[channel];
  const unsigned len = p.length.load();
  // Counted from the start, where wraps do not show.
  const uint64_t heard = play_through::heard(
      p.advanced.load(), p.heard.load(), output_latency(),
      static_cast<unsigned>(std::max(p.frequency.load(), 0)), mix_rate);
  p.heard.store(heard);
  // With origin 900, 250 frames heard and a length of 1000 the position is 1150 % 1000 = 150. A
  // length of 0, before any play, must not reach the modulo.
  const uint64_t pos = p.origin.load() + heard;
  return static_cast<unsigned>(len ? pos % len : pos);
}

void c_core::levels(int channel, float &l, float &r) const {
  const c_published &p = *published_[channel];
  // A lag of 1559 frames is three whole windows of 441, so the entry three before the head is
  // read; a lag beyond the history gets the oldest entry.
  unsigned back = accurate_levels_.load()
                      ? static_cast<unsigned>(std::clamp(output_latency() / block_frames,
                                                         0, level_history - 1))
                      : 0u;
  unsigned i = (p.levels_head.load() + level_history - back) % level_history;
  l = p.level_l[i].load();
  r = p.level_r[i].load();
}

// Lock held, so the head has one writer at a time. It moves only after both values are stored, so
// a reader that sees the new head finds its levels.
void c_core::push_levels(c_published &to, float l, float r) {
  const unsigned head = (to.levels_head.load(std::memory_order_relaxed) + 1) % level_history;
  to.level_l[head].store(std::min(l, 1.f));
  to.level_r[head].store(std::min(r, 1.f));
  to.levels_head.store(head);
}

// Peaks carry over from one mixed block to the next until 441 frames are gathered, whatever sizes
// the device asks for.
void c_core::c_level_window::add(float fl, float fr, c_published &to) {
  l = std::max(l, fl);
  r = std::max(r, fr);
  if (++frames < block_frames) return;
  push_levels(to, l, r);
  l = r = 0;
  frames = 0;
}

void c_core::spectrum(float *out) { analysis_out_.spectrum(out); }

// --- recordings -------------------------------------------------------------

void c_core::attach(const std::shared_ptr<c_recording> &rec) {
  program_lock()->recordings.push_back({rec, 0});
}

void c_core::detach(const std::shared_ptr<c_recording> &rec) {
  auto m = program_lock();
  // Cleared under the lock that record() holds while it writes, so once detach() returns nothing
  // more goes into the sample through this recording.
  rec->running_.store(false);
  auto &all = m->recordings;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const c_recording_state &r) { return r.rec == rec; }),
            all.end());
}

// Lock held. The pointer is good only until the lock is let go or the list of recordings changes.
c_core::c_recording_state *c_core::find(c_mixer &m, const c_recording &rec) {
  for (auto &r : m.recordings)
    if (r.rec.get() == &rec) return &r;
  return nullptr;
}

void c_core::record(c_recording &rec, const float *in, int frames) {
  auto m = device_lock();
  c_recording_state *state = find(*m, rec);
  if (!state || !rec.running_.load()) return;
  c_sample &s = *rec.sample_;
  const unsigned len = s.frames();
  for (int f = 0; f < frames; ++f) {
    s.put(state->write_pos, in[2 * f], in[2 * f + 1]);
    if (++state->write_pos >= len) {
      // A recording that does not loop stops exactly at the end: the rest of the input is dropped
      // and the cursor stays at the full length.
      if (rec.loop_ == loop_mode::off) {
        rec.running_.store(false);
        rec.cursor_.store(static_cast<int>(len));
        return;
      }
      state->write_pos = 0;
    }
  }
  rec.cursor_.store(static_cast<int>(state->write_pos));
}

// Converts through a stack buffer of 441 frames and takes the lock anew for each piece, so a long
// input does not shut out the program's calls.
void c_core::record(c_recording &rec, const int16_t *in, int frames) {
  float buf[2 * block_frames];
  while (frames > 0) {
    int n = std::min(frames, block_frames);
    from_pcm16(in, buf, static_cast<size_t>(2 * n));
    record(rec, buf, n);
    in += 2 * n;
    frames -= n;
  }
}

// Lock held, and the channel must have a sample. With a length of 1000, writing at 100 and playing
// at 900, the room is (100 + 1000 - 900) % 1000 = 200 frames. Equal positions give 0, no room at
// all. The nearest of several recordings decides, and one without data yet does not count.
uint64_t c_core::recorded_ahead(const c_mixer &m, const c_channel &c) const {
  uint64_t ahead = play_through::unbounded;
  const unsigned len = c.sample->frames();
  for (auto &r : m.recordings)
    if (r.rec->sample_ == c.sample && r.rec->running_.load(std::memory_order_relaxed) &&
        r.rec->cursor_.load(std::memory_order_relaxed) > 0)
      ahead = std::min<uint64_t>(ahead, (r.write_pos + len - c.index) % len);
  return ahead;
}

// --- mixing (device side) ---------------------------------------------------

// The program's calls are short; a device thread lets a waiting one go
// first, so that a mixer slower than real time cannot keep taking the lock
// back before the program's thread wakes.
c_core::c_locked c_core::program_lock() const {
  // Counted before blocking on the mutex and uncounted only once it is held, so device_lock() sees
  // the wait for as long as it lasts.
  program_waiting_.fetch_add(1);
  c_locked m = mixer_.lock();
  program_waiting_.fetch_sub(1);
  return m;
}

c_core::c_locked c_core::device_lock() const {
  while (program_waiting_.load(std::memory_order_relaxed) > 0) std::this_thread::yield();
  return mixer_.lock();
}

int c_core::frames_to_mix(int writable, int queued) const {
  // With so little queued the device gets all it can take, even if a channel must then wait inside
  // mix(); the lock is not needed for that.
  if (queued < mix_all_below) return writable;
  auto m = device_lock();
  // Starting from the largest int keeps the cast below in range even when no channel plays from a
  // recording.
  uint64_t ready = std::numeric_limits<int>::max();
  for (int i = 0; i < channel_count(); ++i) {
    const c_channel &c = m->channels[i];
    if (!published_[i]->playing.load(std::memory_order_relaxed) || !c.sample) continue;
    ready = std::min(ready, play_through::ready_frames(
                                recorded_ahead(*m, c), c.remainder,
                                static_cast<unsigned>(std::max(published_[i]->frequency.load(), 0)),
                                mix_rate));
  }
  return play_through::frames_to_mix(writable, queued, static_cast<int>(ready));
}

// Turns output frames into sample frames the channel owes, keeping the fraction in the remainder
// that mixing uses too. At 22050 Hz with remainder 0, 441 output frames make 9724050 / 44100 = 220
// frames, and the 22050 left over is half a frame.
void c_core::fall_behind(c_channel &c, const c_published &p, uint64_t frames) {
  const uint64_t freq = static_cast<uint64_t>(std::max(p.frequency.load(), 0));
  const uint64_t total = frames * freq + c.remainder;
  c.behind += total / mix_rate;
  c.remainder = static_cast<unsigned>(total % mix_rate);
}

// Lock held, and a channel that owes frames must have a sample. It jumps over what it owes as far
// as the recording into its sample allows; the rest stays owed for the next block. This may finish
// the channel and drop its sample, so callers must look at c.sample again.
void c_core::catch_up(c_mixer &m, int i) {
  c_channel &c = m.channels[i];
  if (c.behind == 0) return;
  // Too late to make up: the debt is forgotten and the channel goes on from where it stands.
  if (std::chrono::steady_clock::now() > c.behind_until) {
    c.behind = 0;
    return;
  }
  c_published &p = *published_[i];
  const unsigned len = c.sample->frames();
  const uint64_t moved = play_through::catch_up_frames(c.behind, recorded_ahead(m, c));
  c.behind -= moved;
  const uint64_t to = c.index + moved;
  // The jump counts as moved, so the audible position follows it like frames that were mixed.
  p.advanced.fetch_add(moved, std::memory_order_relaxed);
  if (to >= len && c.sample->loop() == loop_mode::off) {
    finish(c, p);
    return;
  }
  c.index = static_cast<unsigned>(to % len);
}

void c_core::skip(int64_t frames) {
  if (frames <= 0) return;
  frames_skipped_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
  auto m = device_lock();
  for (int i = 0; i < channel_count(); ++i) {
    c_channel &c = m->channels[i];
    if (!published_[i]->playing.load(std::memory_order_relaxed) || !c.sample) continue;
    fall_behind(c, *published_[i], static_cast<uint64_t>(frames));
    // Each skip renews the deadline for the whole debt, while waiting in mix_channel() adds to the
    // debt without extending it.
    c.behind_until = std::chrono::steady_clock::now() + play_through::behind_life;
    catch_up(*m, i);
  }
}

// The lock is let go after each block, so a long write never holds the
// program's calls off for more than one.
void c_core::mix(float *out, int frames) {
  bool waited = false;
  while (frames > 0) {
    int n = std::min(frames, block_frames);
    // The call stands left of the || so that it runs even after an earlier block waited. The lock
    // is a temporary that lives until the end of this statement.
    waited = mix_block(*device_lock(), out, n) || waited;
    out += 2 * n;
    frames -= n;
  }
  if (waited) waits_.fetch_add(1, std::memory_order_relaxed);
}

bool c_core::mix_block(c_mixer &m, float *out, int frames) {
  std::fill(out, out + 2 * frames, 0.f);
  bool waited = false;
  for (int i = 0; i < channel_count(); ++i) waited = mix_channel(m, i, out, frames) || waited;
  // Clamped only after the last channel, so that loud channels of opposite sign can still cancel
  // out; the analysis gets the clamped mix.
  for (int f = 0; f < 2 * frames; ++f) out[f] = clamp1(out[f]);
  frames_mixed_.fetch_add(static_cast<uint64_t>(frames));
  if (analysis_.load(std::memory_order_relaxed)) analysis_out_.feed(out, frames);
  return waited;
}

// The channel's sample read at rate / mix_rate with linear interpolation.
bool c_core::mix_channel(c_mixer &m, int index, float *out, int frames) {
  c_channel &c = m.channels[index];
  c_published &p = *published_[index];
  if (!p.playing.load(std::memory_order_relaxed) || !c.sample) return false;
  catch_up(m, index);
  // catch_up() may just have finished the channel.
  if (!c.sample) return false;
  const c_sample &s = *c.sample;
  const unsigned len = s.frames();
  const bool loops = s.loop() == loop_mode::forward;
  const unsigned freq = static_cast<unsigned>(std::max(p.frequency.load(), 0));
  // At 48000 Hz whole is 1 and part 3900: each output frame moves one sample frame plus
  // 3900/44100, and the integer remainder lets no rounding error build up.
  const unsigned whole = freq / mix_rate, part = freq % mix_rate;
  const float vol = c.volume / 255.f;
  // Centre 128 leaves both sides at full volume and panning only lowers the far side: 0 silences
  // the right, 255 the left, and 64 halves the right.
  const float gl = vol * (c.pan <= 128 ? 1.f : (255 - c.pan) / 127.f);
  const float gr = vol * (c.pan >= 128 ? 1.f : c.pan / 128.f);
  const float per = 1.f / mix_rate;
  // Read once for the block: record() needs the same lock, so the write position cannot move
  // meanwhile.
  const uint64_t ahead = recorded_ahead(m, c);
  // Locals, so that stores into out cannot alias them.
  c_level_window window = c.window;
  unsigned i = c.index, rem = c.remainder;
  uint64_t moved = 0, late = 0;
  bool waited = false, ended = false;
  for (int f = 0; f < frames; ++f) {
    // Once a channel waits it stays silent to the end of the block. Only one that already owes
    // frames adds the wait to its debt; another just resumes where it stopped. The zeros keep its
    // level windows in step with time.
    if (waited || !play_through::may_mix(moved, ahead)) {
      waited = true;
      if (c.behind > 0) ++late;
      window.add(0.f, 0.f, p);
      continue;
    }
    const float frac = static_cast<float>(rem) * per;
    unsigned j = i + 1;
    // The last frame blends into the first when looping and into itself otherwise, so nothing past
    // the end is read.
    if (j >= len) j = loops ? 0 : i;
    float l0, r0, l1, r1;
    s.get(i, l0, r0);
    s.get(j, l1, r1);
    const float l = (l0 + (l1 - l0) * frac) * gl;
    const float r = (r0 + (r1 - r0) * frac) * gr;
    out[2 * f] += l;
    out[2 * f + 1] += r;
    window.add(std::fabs(l), std::fabs(r), p);
    i += whole;
    moved += whole;
    rem += part;
    if (rem >= static_cast<unsigned>(mix_rate)) {
      rem -= mix_rate;
      ++i;
      ++moved;
    }
    if (i >= len) {
      if (!loops) {
        ended = true;
        break;
      }
      // A modulo, not a subtraction, since at a high rate one step may be longer than a short
      // loop. moved is not wrapped, as the audible position counts from the start.
      i %= len;
    }
  }
  c.window = window;
  // Stored before the calls below, because fall_behind() adds to this remainder and finish() lets
  // go of the sample.
  c.index = i;
  c.remainder = rem;
  p.advanced.fetch_add(moved, std::memory_order_relaxed);
  if (ended) {
    finish(c, p);
  } else if (late > 0) {
    fall_behind(c, p, late);
  }
  return waited;
}

// --- PCM access -------------------------------------------------------------

std::vector<uint8_t> c_core::copy_bytes(const c_sample &sample) const {
  auto m = program_lock();
  // The copy is made before the lock is released, so no recording or mixing falls in the middle of
  // it.
  return sample.bytes();
}

std::vector<int16_t> c_core::copy_frames(const c_sample &sample, unsigned frame,
                                         unsigned count) const {
  auto m = program_lock();
  std::vector<int16_t> out;
  // Stops at the end of the sample, so fewer than count frames may come back, or none. Comparing f
  // - frame with count avoids a sum that could overflow.
  for (unsigned f = frame; f < sample.frames() && f - frame < count; ++f) {
    float l, r;
    sample.get(f, l, r);
    // Two values per frame even for a mono sample, which gives the same one twice.
    out.push_back(to_pcm16(l));
    out.push_back(to_pcm16(r));
  }
  return out;
}

void c_core::write_frames(c_sample &sample, unsigned frame, const int16_t *frames,
                          size_t count) {
  // Held for the whole write, so the mixer hears either none or all of the new frames; a large
  // count keeps it waiting that long.
  auto m = program_lock();
  for (size_t i = 0; i < count; ++i)
    sample.put(frame + static_cast<unsigned>(i), from_pcm16(frames[2 * i]),
               from_pcm16(frames[2 * i + 1]));
}

}  // namespace fsound
