#pragma once
// The answer of a test server's handler to one request, written to the connection as the
// handler goes. An answer the handler leaves unfinished (no head, or less body than the
// head declared) ends the connection: that is how a test cuts an answer short or lets a
// request go unanswered.
#include <cstddef>
#include <optional>
#include <string_view>

#include "support/loopback_socket.h"
#include "support/recorded_request.h"

class HttpAnswer {
public:
    // `toHead`: the request was HEAD, whose answer declares a body but carries none.
    HttpAnswer(LoopbackConnection& connection, bool toHead) : connection_(connection), toHead_(toHead) {}
    HttpAnswer(const HttpAnswer&) = delete;
    HttpAnswer& operator=(const HttpAnswer&) = delete;

    // A whole answer: the status, the extra header fields and the body with its
    // Content-Length (no body at all for 204 and 304).
    void send(int status, std::string_view body = {}, const HttpHeaders& headers = {});
    // The head of an answer whose body follows: `length` bytes of it, or a body in chunked
    // transfer coding when no length is given.
    void sendHead(int status, const HttpHeaders& headers, std::optional<std::size_t> length);
    // The next piece of the body; in chunked coding, a chunk of its own.
    void sendBody(std::string_view piece);
    // The last chunk of a chunked body.
    void endChunks();

    // Bytes as they stand, for a peer that writes its answer by hand (a head of its own, an
    // interim answer, a header line at a time). The answer does not count as complete.
    void sendRaw(std::string_view bytes);

    // True once the whole answer went out, so that the connection can carry another exchange.
    bool complete() const;
    // True once the connection failed while sending: the client went away.
    bool broken() const { return broken_; }

private:
    void sendHeadWithFields(int status, const HttpHeaders& headers, std::string_view framingField);
    void write(std::string_view data);

    LoopbackConnection& connection_;
    bool toHead_;
    bool headSent_ = false;
    bool chunked_ = false;
    bool chunksEnded_ = false;
    std::size_t bodyLeft_ = 0;  // of the declared length
    bool broken_ = false;       // the connection failed while sending
};
