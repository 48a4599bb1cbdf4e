// Drives the scripted passphrase peer (tests/support ScriptedContext) from native tests and reads
// what a callback wrote to a descriptor.
#ifndef GPGMEBRIDGE_CALLBACK_PEER_H
#define GPGMEBRIDGE_CALLBACK_PEER_H

#include <jni.h>

#include <optional>
#include <string>
#include <vector>

// A ScriptedContext made without a constructor that answers every request with answer (a null
// answer cancels).
jobject scripted_context(jstring answer);
jobject scripted_context(const char* answer);
// One that answers the requests in order (nullopt cancels), the last answer repeating.
jobject scripted_context(const std::vector<std::optional<std::string>>& answers);
// Makes it throw an IllegalStateException with the given message on every request.
void script_throwing(jobject peer, const char* message);
int peer_calls(jobject peer);
std::optional<std::string> peer_hint(jobject peer, int i);
std::optional<std::string> peer_info(jobject peer, int i);
int peer_flag(jobject peer, int i);

// A SOCK_SEQPACKET socket pair: every write on writer() arrives as one record on the other end.
class RecordPair {
public:
    RecordPair();
    ~RecordPair();
    RecordPair(const RecordPair&) = delete;
    RecordPair& operator=(const RecordPair&) = delete;

    int writer() const { return fds_[0]; }
    // The records written so far, one string per write.
    std::vector<std::string> records();

private:
    int fds_[2] = {-1, -1};
};

#endif
