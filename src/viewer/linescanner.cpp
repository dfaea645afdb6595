#include "viewer/linescanner.h"

#include "viewer/filesource.h"

#include <algorithm>

LineScanner::LineScanner(const FileSource &source, const TextFormat &format,
                         const WrapContext &wrap, int blockSize, std::stop_token stop)
    : LineRules(format, wrap), m_source(&source), m_size(source.size()),
      m_blockSize(std::max(2, blockSize + (blockSize & 1))), m_stop(std::move(stop))
{}

qint64 LineScanner::lastPos() const
{
    qint64 size = m_size;
    if (format().isUnicodeMode())
        size &= ~qint64(1);
    return std::max<qint64>(size - format().charSize(), 0);
}

const LineScanner::Block *LineScanner::use(const Block &block) const
{
    m_older = &block == &m_blocks[0] ? 1 : 0;
    m_hotStart = block.pos;
    m_hotBytes = reinterpret_cast<const unsigned char *>(block.bytes.data());
    m_hotCount =
        m_size < format().charSize()
            ? 0
            : std::max<qint64>(std::min<qint64>(m_blockSize, lastPos() + 1 - block.pos), 0);
    return &block;
}

const LineScanner::Block *LineScanner::load(qint64 position) const
{
    const qint64 start = position - position % m_blockSize;
    for (int i = 0; i < 2; ++i) {
        if (m_blocks[i].pos == start)
            return use(m_blocks[i]);
    }
    if (m_failed)
        return nullptr;
    Block &b = m_blocks[m_older];
    b.bytes.resize(size_t(m_blockSize));
    qint64 got = 0;
    if (m_source->read(b.bytes.data(), m_blockSize, start, &got, m_stop) !=
        FileSource::ReadResult::Ok) {
        b.pos = -1;
        m_failed = true;
        return nullptr;
    }
    b.pos = start;
    return use(b);
}

bool LineScanner::isOut(qint64 position) const
{
    if (hot(position))
        return false;
    return position < 0 || position > lastPos() || m_size < format().charSize() || !load(position);
}

char16_t LineScanner::unitAt(qint64 position) const
{
    const unsigned char *at = hot(position);
    if (!at) {
        const Block *b = load(position);
        if (!b)
            return 0;
        at = reinterpret_cast<const unsigned char *>(b->bytes.data()) + (position - b->pos);
    }
    char16_t raw = at[0];
    if (format().isUnicodeMode()) {
        // Blocks have an even size and start at even offsets: a unit never
        // straddles two.
        raw = format().bigEndian ? char16_t(at[0] << 8 | at[1]) : char16_t(at[1] << 8 | at[0]);
    }
    return format().displayable(raw);
}
