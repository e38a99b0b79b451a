/*
 * Turns a caught failure into a `ServiceFailure`: an `APIError` keeps itself and its sentence,
 * while any other std::exception keeps only its what() text.
 */
#include "PennoakCore/Client/ServiceFailure.h"

namespace Pennoak {

ServiceFailure ServiceFailure::of(const std::exception& error) {
    if (auto api = dynamic_cast<const APIError*>(&error)) return of(*api);
    return {error.what(), std::nullopt};
}

ServiceFailure ServiceFailure::read(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) { return of(error); } catch (...) {
        return {"Something went wrong.", std::nullopt};
    }
}

}
