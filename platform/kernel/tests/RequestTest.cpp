/*
 * Checks the life of a request: it is created on a connection, may get a cancel routine and a
 * time-out, and ends once with a single reply to the connection's sink. The central rule is the
 * claim: whoever removes the cancel routine first, the driver by clearing it or a cancel by
 * running it, decides the outcome. Two tests race these sides in threads, while the others fix the
 * order by hand or by a manual clock. The connection tests cover ids, closing, and a sink that
 * closes its own connection.
 */
#include "platform/kernel/Request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/kernel/KernelObjects.h"

using namespace kern;
using namespace std::chrono_literals;

namespace {

// What a connection's sink saw.
struct Replies {
  // The sink runs in whichever thread completes the request, so this guards both vectors.
  std::mutex mu;
  std::vector<std::pair<uint32_t, NTSTATUS>> seen;
  std::vector<std::vector<uint8_t>> blocks;
  // The lambda keeps a plain pointer to this object, so a Replies must outlive the replies of its
  // connection. The tests declare it before the connection for that reason.
  Connection::Sink sink() {
    return [this](const Request& r) {
      std::lock_guard<std::mutex> g(mu);
      seen.push_back({r.id(), r.status()});
      // Copies the block at the moment of completion, so later writes to the request's buffer do
      // not show here.
      blocks.push_back(r.reply());
    };
  }
  std::size_t count() {
    std::lock_guard<std::mutex> g(mu);
    return seen.size();
  }
};

constexpr uint32_t kSend = 0x80002015;

// The driver's way to end a queued request with a reply: claim it, write, complete.
bool driverCompletes(Request& r, uint8_t mark) {
  // False means that a cancel already owns the request, or that no routine is set. The buffer must
  // then stay untouched, since the reply may already be on its way.
  if (!r.clearCancelRoutine()) return false;
  r.buffer()[0] = mark;
  r.complete(STATUS_SUCCESS, 99);
  return true;
}

// Delays by counted steps, far finer than a sleep, to shift two threads slightly against each
// other.
void spin(int n) {
  std::atomic<int> x{0};
  for (int s = 0; s < n; ++s) x.fetch_add(1, std::memory_order_relaxed);
}

// A cancel routine as the driver's: unlink (nothing to do here) and end as cancelled.
void cancelRoutine(Request& r) { r.complete(STATUS_CANCELLED); }

// The first completion fixes status, information and reply. Anything later, be it a second
// completion, a cancel or a new cancel routine, returns false and sends nothing.
TEST(RequestTest, CompletesOnceWithTheBufferAsItWas) {
  Replies out;
  auto conn = Connection::create(out.sink());
  auto r = conn->newRequest(7, Major::DeviceControl, kSend, std::vector<uint8_t>(2150, 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code(), kSend);
  EXPECT_EQ(r->bufferSize(), 2150u);
  EXPECT_EQ(&r->connection(), conn.get());
  r->markPending();
  EXPECT_TRUE(r->isPending());
  EXPECT_EQ(r->status(), STATUS_PENDING);

  r->buffer()[98] = 0x41;
  EXPECT_TRUE(r->complete(STATUS_SUCCESS, 99));
  EXPECT_FALSE(r->complete(STATUS_CANCELLED));
  r->buffer()[98] = 0x42;  // too late: the reply went out
  EXPECT_FALSE(r->isPending());
  EXPECT_EQ(r->status(), STATUS_SUCCESS);
  EXPECT_EQ(r->information(), 99u);
  ASSERT_EQ(out.count(), 1u);
  EXPECT_EQ(out.seen[0], std::make_pair(7u, STATUS_SUCCESS));
  EXPECT_EQ(out.blocks[0][98], 0x41);
  EXPECT_FALSE(r->cancel());
  EXPECT_FALSE(r->setCancelRoutine(cancelRoutine));
  EXPECT_FALSE(r->clearCancelRoutine());
  EXPECT_EQ(out.count(), 1u);
}

// The request is already marked as cancelled when the routine runs, and the routine runs inside
// cancel() itself, so its effects can be checked right after the call.
TEST(RequestTest, CancelRunsTheRoutineOnce) {
  Replies out;
  auto conn = Connection::create(out.sink());
  auto r = conn->newRequest(1, Major::DeviceControl, kSend, std::vector<uint8_t>(8, 0));
  int runs = 0;
  ASSERT_TRUE(r->setCancelRoutine([&](Request& q) {
    ++runs;
    EXPECT_TRUE(q.isCancelled());
    q.complete(STATUS_CANCELLED);
  }));
  EXPECT_TRUE(r->cancel());
  EXPECT_FALSE(r->cancel());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(r->cancelReason(), CancelReason::Cancelled);
  EXPECT_EQ(r->status(), STATUS_CANCELLED);
  // The claim fails because the cancel took the routine, so the mark is not written and the
  // reply's first byte stays 0.
  EXPECT_FALSE(driverCompletes(*r, 1));  // the driver comes too late
  ASSERT_EQ(out.count(), 1u);
  EXPECT_EQ(out.blocks[0][0], 0);
}

// Without a routine a cancel has nobody to end the request: it leaves a mark and returns false,
// and the request stays open until its holder completes it.
TEST(RequestTest, CancelBeforeTheRoutineIsSet) {
  auto conn = Connection::create();
  auto r = conn->newRequest(1, Major::DeviceControl, kSend, std::vector<uint8_t>(8, 0));
  EXPECT_FALSE(r->cancel());  // no routine yet: only marked
  EXPECT_TRUE(r->isCancelled());
  EXPECT_FALSE(r->isCompleted());
  // The dispatch sees it when it sets its routine, and ends the request itself.
  EXPECT_FALSE(r->setCancelRoutine(cancelRoutine));
  EXPECT_TRUE(r->complete(STATUS_CANCELLED));
}

TEST(RequestTest, ClaimedRequestKeepsItsReply) {
  Replies out;
  auto conn = Connection::create(out.sink());
  auto r = conn->newRequest(1, Major::DeviceControl, kSend, std::vector<uint8_t>(8, 0));
  ASSERT_TRUE(r->setCancelRoutine(cancelRoutine));
  ASSERT_TRUE(r->clearCancelRoutine());
  // Between the claim and the completion a cancel still finds the request open but has no routine
  // to run, so it cannot change the outcome.
  EXPECT_FALSE(r->cancel());  // the routine is gone: the completion wins
  r->buffer()[0] = 5;
  EXPECT_TRUE(r->complete(STATUS_SUCCESS, 1));
  ASSERT_EQ(out.count(), 1u);
  EXPECT_EQ(out.seen[0].second, STATUS_SUCCESS);
  EXPECT_EQ(out.blocks[0][0], 5);
}

// The driver completes while the client cancels (or the time-out passes) at the same moment:
// exactly one outcome each time, and a won completion keeps its reply.
TEST(RequestTest, CompletionAgainstCancelRace) {
  constexpr int kRounds = 2000;
  Replies out;
  auto conn = Connection::create(out.sink());
  int completedFirst = 0, cancelledFirst = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto r = conn->newRequest(uint32_t(i), Major::DeviceControl, kSend, std::vector<uint8_t>(4, 0));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->setCancelRoutine(cancelRoutine));
    // A barrier per round makes both threads start together; without it the cost of starting the
    // thread would nearly always favour the cancel.
    std::barrier start(2);
    // A varying head start for either side spreads the outcomes over both sides.
    std::thread driver([&] {
      start.arrive_and_wait();
      // Odd rounds delay the driver and even ones the cancel. In round 63 the driver spins 63 * 50
      // = 3150 steps and the cancel none; in round 62 the driver spins none and the cancel 62 * 5
      // = 310.
      spin(i % 2 ? (i % 64) * 50 : 0);
      driverCompletes(*r, 0xAA);
    });
    start.arrive_and_wait();
    spin(i % 2 ? 0 : (i % 64) * 5);
    r->cancel(i % 2 ? CancelReason::Cancelled : CancelReason::Timeout);
    // The driver may still be writing or completing when cancel() returns, so the result is read
    // only after the join.
    driver.join();
    ASSERT_TRUE(r->isCompleted());
    if (r->status() == STATUS_SUCCESS) {
      ++completedFirst;
      EXPECT_EQ(r->reply()[0], 0xAA);
    } else {
      ++cancelledFirst;
      EXPECT_EQ(r->status(), STATUS_CANCELLED);
      EXPECT_EQ(r->reply()[0], 0);  // the driver never touched it
    }
  }
  // One reply per round: a lost one would make the count smaller, a double one larger.
  EXPECT_EQ(out.count(), std::size_t(kRounds));
  EXPECT_EQ(completedFirst + cancelledFirst, kRounds);
}

// Both requests get 7 s from time zero of the test. One is completed at 3 s, the other runs to 3 s
// + 3999 ms = 6999 ms, still open, and is cancelled by the last 1 ms.
TEST(RequestTest, TimeoutOnTheManualClock) {
  ManualClockScope clock;
  Replies out;
  auto conn = Connection::create(out.sink());
  auto slow = conn->newRequest(1, Major::DeviceControl, kSend, std::vector<uint8_t>(4, 0));
  auto quick = conn->newRequest(2, Major::DeviceControl, kSend, std::vector<uint8_t>(4, 0));
  CancelReason seen = CancelReason::None;
  for (auto& r : {slow, quick}) {
    r->setCancelRoutine([&](Request& q) {
      // Only the slow request gets here, since the quick one has its routine cleared by the
      // driver; the reason seen is therefore the time-out.
      seen = q.cancelReason();
      q.complete(STATUS_CANCELLED);
    });
    r->markPending();
    r->setTimeout(7s);
  }
  clock->advance(3s);
  ASSERT_TRUE(driverCompletes(*quick, 1));
  clock->advance(3999ms);
  EXPECT_FALSE(slow->isCompleted());
  clock->advance(1ms);
  EXPECT_TRUE(slow->isCompleted());
  EXPECT_EQ(seen, CancelReason::Timeout);
  EXPECT_EQ(slow->status(), STATUS_CANCELLED);
  EXPECT_EQ(quick->status(), STATUS_SUCCESS);
  // Runs well past the quick request's own 7 s, which must not bring a second reply.
  clock->advance(1min);
  EXPECT_EQ(out.count(), 2u);

  // A request that goes away with its time-out still set leaves nothing behind.
  {
    // The last reference goes at the end of this block, one second before the time-out would be
    // due.
    auto gone = conn->newRequest(3, Major::DeviceControl, kSend);
    gone->setTimeout(1s);
  }
  clock->advance(2s);
  EXPECT_EQ(out.count(), 2u);
}

// The same race with the time-out on the steady clock, falling around the completion.
TEST(RequestTest, CompletionAgainstTimeoutRace) {
  constexpr int kRounds = 300;
  Replies out;
  auto conn = Connection::create(out.sink());
  // A fixed seed repeats the same delays from run to run, though the thread timing still varies.
  std::mt19937 rng(462);
  for (int i = 0; i < kRounds; ++i) {
    auto r = conn->newRequest(uint32_t(i), Major::DeviceControl, kSend, std::vector<uint8_t>(4, 0));
    r->setCancelRoutine(cancelRoutine);
    // Time-out and completion both fall within 0 to 199 microseconds, so either side can come
    // first.
    r->setTimeout(std::chrono::microseconds(rng() % 200));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
    // A lost claim means that the time-out has taken the request, perhaps without having completed
    // it yet, hence the bounded wait that follows.
    bool won = driverCompletes(*r, 0xAA);
    // Wait for the outcome when the time-out took it.
    for (int spin = 0; spin < 2000 && !r->isCompleted(); ++spin) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(r->isCompleted());
    EXPECT_EQ(r->status(), won ? STATUS_SUCCESS : STATUS_CANCELLED);
    EXPECT_EQ(r->reply()[0], won ? 0xAA : 0);
  }
  // A reply from a time-out may still be under way to the sink, so the count gets up to about 2 s
  // to arrive.
  for (int spin = 0; spin < 2000 && out.count() < kRounds; ++spin) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(out.count(), std::size_t(kRounds));
}

// An id is taken only while its request is open and only within its own connection. A second
// request with an open id gives a null pointer; completing the first makes the id free again.
TEST(ConnectionTest, IdsAreUniqueAmongOpenRequests) {
  auto a = Connection::create();
  auto b = Connection::create();
  EXPECT_NE(a->serial(), b->serial());
  auto r1 = a->newRequest(5, Major::DeviceControl, kSend);
  ASSERT_TRUE(r1);
  EXPECT_EQ(a->newRequest(5, Major::DeviceControl, kSend), nullptr);
  auto other = b->newRequest(5, Major::DeviceControl, kSend);  // another client's own id
  ASSERT_TRUE(other);
  EXPECT_EQ(a->find(5), r1);
  EXPECT_EQ(b->find(5), other);
  EXPECT_EQ(a->find(6), nullptr);
  r1->complete(STATUS_SUCCESS);
  EXPECT_EQ(a->find(5), nullptr);
  EXPECT_TRUE(a->newRequest(5, Major::DeviceControl, kSend));
}

TEST(ConnectionTest, CloseCancelsOnlyItsOwnRequestsAndSilencesTheSink) {
  Replies outA, outB;
  auto a = Connection::create(outA.sink());
  auto b = Connection::create(outB.sink());
  std::vector<std::shared_ptr<Request>> queued;
  for (uint32_t id = 1; id <= 3; ++id) {
    auto r = a->newRequest(id, Major::DeviceControl, kSend);
    r->setCancelRoutine(cancelRoutine);
    queued.push_back(r);
  }
  auto keep = b->newRequest(1, Major::DeviceControl, kSend);
  keep->setCancelRoutine(cancelRoutine);
  // Closing can only mark this one, since it has no routine. Its holder must still complete it,
  // and that completion no longer reaches the sink.
  auto unrouted = a->newRequest(9, Major::DeviceControl, kSend);  // no cancel routine

  // The three queued requests and the one without a routine.
  EXPECT_EQ(a->openRequests().size(), 4u);
  a->close();
  EXPECT_TRUE(a->isClosed());
  for (auto& r : queued) {
    EXPECT_TRUE(r->isCompleted());
    EXPECT_EQ(r->cancelReason(), CancelReason::ConnectionClosed);
  }
  EXPECT_TRUE(unrouted->isCancelled());
  EXPECT_FALSE(unrouted->isCompleted());
  unrouted->complete(STATUS_CANCELLED);
  EXPECT_EQ(outA.count(), 0u);  // nobody listens any more
  EXPECT_FALSE(keep->isCompleted());
  // Unlike close(), this leaves the connection open, so the cancelled request still sends its
  // reply.
  b->cancelAll();
  EXPECT_TRUE(keep->isCompleted());
  EXPECT_EQ(outB.count(), 1u);
}

TEST(ConnectionTest, SinkMayCloseItsConnection) {
  std::shared_ptr<Connection> conn;
  int replies = 0;
  // Takes conn by reference because it is assigned only after create() returns; a copy would be
  // null here. The close also cancels the second request from inside the first one's reply, so
  // completion must not hold a lock that close() needs.
  conn = Connection::create([&](const Request&) {
    ++replies;
    conn->close();  // the reply could not be written: drop the client
  });
  auto r1 = conn->newRequest(1, Major::DeviceControl, kSend);
  auto r2 = conn->newRequest(2, Major::DeviceControl, kSend);
  r2->setCancelRoutine(cancelRoutine);
  r1->complete(STATUS_SUCCESS);
  EXPECT_EQ(replies, 1);
  EXPECT_TRUE(r2->isCompleted());
  // The second request ended after the close had begun, so its reply was not delivered.
  EXPECT_EQ(replies, 1);
}

}  // namespace
