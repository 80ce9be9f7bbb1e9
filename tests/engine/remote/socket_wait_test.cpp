// The sockets' waits: a reader looks before it sleeps, yet still reports
// nothing, data and a closed peer as before; a sender that finds no room
// gives up after its time-out.
#include "engine/remote/socket_wait.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "engine/remote/client_socket.h"
#include "engine/remote/server_socket.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/storage_test_helpers.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0); }
  ~SocketPair() {
    for (int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  int Reader() const { return ends_[0]; }
  int Writer() const { return ends_[1]; }
  void CloseWriter() {
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(SocketWaitTest, AReaderSeesNothingDataAndAClosedPeer) {
  SocketPair pair;
  EXPECT_EQ(WaitReadable(pair.Reader(), 0, kReplySpinTime), 0);
  EXPECT_EQ(WaitReadable(pair.Reader(), 1, kReplySpinTime), 0);  // the look never outlasts the time-out
  const char byte = 'x';
  ASSERT_EQ(write(pair.Writer(), &byte, 1), 1);
  EXPECT_GT(WaitReadable(pair.Reader(), 0, kReplySpinTime), 0);
  EXPECT_GT(WaitReadable(pair.Reader(), -1, kReplySpinTime), 0);
  char read_back = 0;
  ASSERT_EQ(read(pair.Reader(), &read_back, 1), 1);
  pair.CloseWriter();
  EXPECT_GT(WaitReadable(pair.Reader(), -1, kReplySpinTime), 0);  // the close wakes the reader
}

// A peer that accepts and never reads: once its window is full, a send
// waits for room no longer than its time-out, and the connection is gone.
TEST(SocketWaitTest, ASendToAPeerThatStopsReadingEndsAtTheTimeOut) {
  TBindServerSocket listener;
  listener.Open("127.0.0.1", 0);
  const std::vector<uint8_t> bytes(64 << 20, 0x5A);

  // The server's side of a connection.
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(listener.Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::unique_ptr<TDataClientSocket> accepted = listener.Accept(5000);
  ASSERT_NE(accepted, nullptr);
  EXPECT_FALSE(accepted->SendAll(bytes.data(), bytes.size(), 50));
  EXPECT_FALSE(accepted->Connected());
  close(client);

  // The client's side.
  TDataSocket socket;
  socket.Connect(TRemoteEndpoint{"", "127.0.0.1", listener.Port(), "", 1});
  std::unique_ptr<TDataClientSocket> silent = listener.Accept(5000);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(ErrorOf([&] { socket.Send(bytes.data(), bytes.size()); }), NUXTOR_REMOTECOMMLOST);
  EXPECT_FALSE(socket.Connected());
}

}  // namespace
