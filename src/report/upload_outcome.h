#pragma once
// How the status post's answer and failures turn into the errors the install logs.
#include "common/failure.h"
#include "http/client.h"

enum class StatusClass { success, clientError, serverError, unexpected };

// 200-299 success, 400-499 client error, 500 and above server error, the rest unexpected.
StatusClass classifyStatus(int code);

// The error of an exchange that got no response, by the failure's kind.
Failure exchangeError(const http::ExchangeFailure& failure);

// The console line written before an exchange failure is returned.
std::string operationLine(const http::ExchangeFailure& failure);
