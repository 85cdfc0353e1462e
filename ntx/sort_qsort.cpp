// Sort_qsort: quicksort of the order array over the items of the first half; the items do not move.
#include "ntx/ntx_internal.h"

namespace {

// The comparison and the exchange reach the items through these, set at the start of each sort.
const char *Qs_items = nullptr;
int Qs_width = 0;
int Qs_key_length = 0;
int32_t *Qs_order = nullptr;

bool greater(int i, int j) {
    return ntx_item_compare(Qs_items + static_cast<long>(Qs_order[i]) * Qs_width,
                            Qs_items + static_cast<long>(Qs_order[j]) * Qs_width, Qs_key_length) > 0;
}

void swap(int i, int j) {
    const int32_t kept = Qs_order[i];
    Qs_order[i] = Qs_order[j];
    Qs_order[j] = kept;
}

}  // namespace

int Sort_qsort(Sort_stream *stream) {
    Qs_items = stream->buffer;
    Qs_key_length = stream->key_length;
    Qs_width = stream->key_length + 4;
    Qs_order = stream->order;
    for (int k = 0; k <= stream->position; ++k) Qs_order[k + 1] = k;

    // The larger side is always pushed, so the stack never holds more than
    // about log2 of the capacity ranges.
    int low_of[32], high_of[32];
    int depth = 0;
    low_of[depth] = 1;
    high_of[depth] = stream->position + 1;
    ++depth;
    while (depth > 0) {
        --depth;
        int a = low_of[depth], b = high_of[depth];
        while (a < b) {
            if (b - a == 1) {
                if (greater(a, b)) swap(a, b);
                break;
            }
            const int m = (a + b) / 2;
            if (greater(m, b)) swap(m, b);
            if (greater(m, a)) {
                swap(a, m);
            } else if (greater(a, b)) {
                swap(a, b);
            }
            if (b - a == 2) {
                swap(a, m);
                break;
            }
            int i = a + 1;
            while (greater(a, i)) ++i;
            int j = b;
            while (greater(j, a)) --j;
            while (j > i) {
                swap(i, j);
                ++i;
                while (greater(a, i)) ++i;
                --j;
                while (greater(j, a)) --j;
            }
            swap(a, j);
            if (j - a > b - j) {
                low_of[depth] = a;
                high_of[depth] = j - 1;
                a = j + 1;
            } else {
                low_of[depth] = j + 1;
                high_of[depth] = b;
                b = j - 1;
            }
            ++depth;
        }
    }
    return 0;
}
