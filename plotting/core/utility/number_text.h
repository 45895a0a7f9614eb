#pragma once

#include <QString>

namespace sorvan::plot {

// The text of tick labels, offset labels and the cursor read-out: fixed
// notation with six decimals (halves away from zero), then trailing zeros and
// a bare point removed (1.5, 100, 0.000001). NaN reads "NaN", infinities "Infinity" and
// "-Infinity", magnitudes of 1e21 or more use the shortest exponential form.
// A value that rounds to zero reads "0", never "-0".
QString labelText(double value);

// The shortest decimal text that reads back as the same double, as slider
// labels and clipboard values show it: whole numbers keep one decimal zero
// (3.0), magnitudes below 1e-6 or from 1e21 on are written with an exponent
// (1e-7, 1.5e+21).
QString defaultDecimalText(double value);

// The end values of the colour bar: three significant digits (halves away from zero), trailing
// zeros kept; fixed notation for decimal exponents from -6 to 2, otherwise a mantissa with two
// decimals and an exponent without leading zeros (5.00e+3, 123, 0.500, 0.000123, 1.00e-7).
QString threeDigitText(double value);

}  // namespace sorvan::plot
