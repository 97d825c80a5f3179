#pragma once
// The folder published read-only (the calendar pictures): its files'
// answers, with one byte range when asked, and the bound on the folder's
// size.
#include <string>
#include <string_view>

#include "platform/webform/error_pages.h"
#include "platform/webform/server.h"

namespace ormi::webserver {

// The file's content when it is a regular file. It is opened without
// following a final symbolic link and without blocking (a FIFO or a device
// named like a picture would otherwise hold the server in open), and read
// whole, so a removal after the opening cuts nothing short.
bool ReadPublishedFile(const std::string& path, std::string& out);

// A file's answer under its Range header: one range of "bytes=" is sent
// as 206, one that starts past the end is 416; several ranges, another
// unit or a malformed one get the whole file.
void ApplyRange(TAnswer& a, std::string_view range);

// The answer to GET <PublishedUrl><name>: the file, or 404 for a name the
// settings do not publish or a file that is not there.
TAnswer PublishedAnswer(const TWebServerSettings& settings, std::string_view name,
                        std::string_view range);

// Removes the published folder's files beyond PublishedMaxBytes, oldest
// first.
void TrimPublished(const TWebServerSettings& settings);

}  // namespace ormi::webserver
