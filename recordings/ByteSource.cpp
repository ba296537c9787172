#include "recordings/ByteSource.h"

namespace tonehark {

namespace {

ByteSource& Self(void* user)
{
    return *static_cast<ByteSource*>(user);
}

}  // namespace

SF_VIRTUAL_IO ByteSource::callbacks()
{
    SF_VIRTUAL_IO io{};
    // The length is not known before the end has come, for a file as for
    // a stream.
    io.get_filelen = [](void*) -> sf_count_t { return SF_COUNT_MAX; };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t { return Self(user).seek(offset, whence); };
    io.read = [](void* into, sf_count_t count, void* user) -> sf_count_t { return Self(user).read(into, count); };
    io.write = nullptr;
    io.tell = [](void* user) -> sf_count_t { return Self(user).tell(); };
    return io;
}

SNDFILE* ByteSource::open(SF_INFO& info)
{
    SF_VIRTUAL_IO io = callbacks();
    return sf_open_virtual(&io, SFM_READ, &info, this);
}

}  // namespace tonehark
