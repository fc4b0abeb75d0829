#pragma once

// A call bound with copies of its arguments, run on a worker thread. Its
// first slot destroys it, its second runs it.
//
// Ownership: the creator owns a call until a worker accepts it; an accepted
// call is run and destroyed by the worker; a refused one stays with its
// creator, who destroys it.

namespace avrt {

class FCall
{
public:
    virtual ~FCall() = default;
    virtual long Invoke() = 0;
};

} // namespace avrt
