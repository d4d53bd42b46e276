// CIF and magnetic CIF reader: the input is a file. The tokenizer and the item rules must refuse with a
// reason or give a record whose cell and positions are usable. Building a phase from the record is the
// cif_phase target's work, so that this one reads thousands of inputs a second.

#include "cif_read_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    cif::Structure s;
    QString why;
    fuzz::readCifChecked(data, size, s, why);
    return 0;
}
