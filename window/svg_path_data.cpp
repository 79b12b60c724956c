// Path data ("d" of a path) to subpaths of cubic segments. Lines and quadratic curves become
// cubic segments, elliptical arcs are split into pieces of at most 90 degrees. On an error the
// segments read so far are kept, as renderers do.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "window/svg_number.h"
#include "window/svg_parser.h"

namespace {

// Path data is read by a loop that takes a command letter, then as many numbers as that command
// needs, and hands them to a reader. The reader turns relative and smooth commands into absolute
// points and calls a builder. The builder keeps the pen and the start of the current subpath. It
// stores each subpath as a start point followed by triples of control, control and end points. The
// reader also remembers the last control point and its curve kind, so that S and T can mirror it.
constexpr double PI = 3.14159265358979323846;

class PATH_BUILDER {
public:
    explicit PATH_BUILDER(std::vector<SVG_PATH> &paths) : paths_(paths) {}
    // When parse_path_data returns false early, the reader and its builder are destroyed here, so
    // the subpath still open is appended and the segments read before the error are kept.
    ~PATH_BUILDER() { finish(); }
    PATH_BUILDER(const PATH_BUILDER &) = delete;
    PATH_BUILDER &operator=(const PATH_BUILDER &) = delete;

    SVG_POINT pen() const { return pen_; }

    void move_to(SVG_POINT point)
    {
        finish();
        current_.points.push_back(point);
        pen_ = start_ = point;
    }

    void cubic_to(SVG_POINT c1, SVG_POINT c2, SVG_POINT end)
    {
        // After a close the points are empty while the pen is back at the subpath start, so a
        // drawing command without a new move starts its subpath there.
        if (current_.points.empty())
            current_.points.push_back(pen_);
        current_.points.push_back(c1);
        current_.points.push_back(c2);
        current_.points.push_back(end);
        pen_ = end;
    }

    void line_to(SVG_POINT end)
    {
        const SVG_POINT from = pen_;
        // A line is a cubic whose controls sit at its thirds: from (0,0) to (3,6) gives controls
        // (1,2) and (2,4).
        cubic_to({from.x + (end.x - from.x) / 3, from.y + (end.y - from.y) / 3},
                 {from.x + 2 * (end.x - from.x) / 3, from.y + 2 * (end.y - from.y) / 3}, end);
    }

    void quad_to(SVG_POINT control, SVG_POINT end)
    {
        const SVG_POINT from = pen_;
        // Degree elevation of the quadratic: from (0,0) with control (3,3) to (6,0) gives cubic
        // controls (2,2) and (4,2).
        cubic_to({from.x + 2.0 / 3.0 * (control.x - from.x), from.y + 2.0 / 3.0 * (control.y - from.y)},
                 {end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y)}, end);
    }

    void close()
    {
        if (current_.points.empty())
            return;
        // A closed lone point stays as a zero-length segment: a round cap draws it as a dot.
        if (pen_.x != start_.x || pen_.y != start_.y || current_.points.size() == 1)
            line_to(start_);
        current_.closed = true;
        finish();
        pen_ = start_;
    }

    void arc_to(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep, SVG_POINT end);

private:
    void finish()
    {
        // A subpath of only its start point (a move with nothing after it) is discarded, and
        // nothing is appended.
        if (current_.points.size() > 1)
            paths_.push_back(std::move(current_));
        current_ = SVG_PATH{};
    }

    std::vector<SVG_PATH> &paths_;
    SVG_PATH current_;
    SVG_POINT pen_;
    SVG_POINT start_;
};

double vector_angle(double ux, double uy, double vx, double vy)
{
    const double dot = ux * vx + uy * vy;
    const double length = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    // The clamp keeps rounding just past ±1 from making acos NaN. A zero-length vector gives angle
    // 0.
    double angle = std::acos(std::clamp(length > 0 ? dot / length : 1.0, -1.0, 1.0));
    // The sign of the cross product gives the turn direction, so the result lies in [-π, π].
    if (ux * vy - uy * vx < 0)
        angle = -angle;
    return angle;
}

// The endpoint-to-centre conversion of the SVG arc implementation notes.
void PATH_BUILDER::arc_to(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep, SVG_POINT end)
{
    const SVG_POINT from = pen_;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A zero radius draws a straight line. Equal endpoints give a zero-length segment rather than
    // an arc.
    if (rx < 1e-9 || ry < 1e-9 || (from.x == end.x && from.y == end.y)) {
        line_to(end);
        return;
    }
    const double phi = rotation_degrees * PI / 180.0;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    const double dx = (from.x - end.x) / 2, dy = (from.y - end.y) / 2;
    // The half difference of the endpoints, rotated into the ellipse's unrotated frame.
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to reach the end are scaled up evenly: lambda 4 doubles both. The numerator
    // then becomes 0 and the centre is the midpoint of the endpoints.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // The max absorbs small negative numerators from rounding after the scaling above.
    double factor = denominator > 0 ? std::sqrt(std::max(numerator, 0.0) / denominator) : 0.0;
    // Of the two possible centres, the flags choose the one that gives the requested arc size and
    // direction.
    if (large_arc == sweep)
        factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (from.x + end.x) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (from.y + end.y) / 2;
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double theta = vector_angle(1, 0, ux, uy);
    double delta = vector_angle(ux, uy, vx, vy);
    // Forces the sweep direction: a clockwise flag with a positive angle goes the other way round,
    // e.g. π/2 becomes -3π/2.
    if (!sweep && delta > 0)
        delta -= 2 * PI;
    else if (sweep && delta < 0)
        delta += 2 * PI;
    // Each piece spans at most 90 degrees: 3π/2 gives 3 pieces. The 1e-9 keeps exactly π/2 at 1
    // piece rather than 2, and a zero delta still gives 1.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (PI / 2) - 1e-9)));
    const double step = delta / pieces;
    // The tangent length of a cubic that approximates a circular arc of angle step; for π/2 it is
    // about 0.5523, scaled by the radii in point_at.
    const double kappa = 4.0 / 3.0 * std::tan(step / 4);
    auto point_at = [&](double angle, double along) {
        // The point of the ellipse at angle, moved along its tangent by `along`.
        const double ex = rx * (std::cos(angle) - along * std::sin(angle));
        const double ey = ry * (std::sin(angle) + along * std::cos(angle));
        return SVG_POINT{cx + cos_phi * ex - sin_phi * ey, cy + sin_phi * ex + cos_phi * ey};
    };
    for (int i = 0; i < pieces; ++i) {
        const double a0 = theta + i * step, a1 = a0 + step;
        // The last piece ends exactly on the given end, so rounding in the angles leaves no gap to
        // the next command.
        const SVG_POINT target = i + 1 == pieces ? end : point_at(a1, 0);
        cubic_to(point_at(a0, kappa), point_at(a1, -kappa), target);
    }
}

int argument_count(char command)
{
    switch (command) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't':
        return 2;
    case 'H': case 'h': case 'V': case 'v':
        return 1;
    case 'C': case 'c':
        return 6;
    case 'S': case 's': case 'Q': case 'q':
        return 4;
    case 'A': case 'a':
        return 7;
    case 'Z': case 'z':
        return 0;
    default:
        // An unknown letter makes parse_path_data stop with false.
        return -1;
    }
}

bool starts_number(char c)
{
    // Anything else that is not a separator is taken as a command letter.
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Reads the arguments of one command; arcs have two flags among their numbers.
const char *read_arguments(const char *p, char command, double *values, int count)
{
    for (int i = 0; i < count; ++i) {
        p = svg_number::skip_separators(p);
        // Arguments 3 and 4 of an arc (large-arc and sweep) are flags, stored as 0 or 1.
        const bool flag = (command == 'A' || command == 'a') && (i == 3 || i == 4);
        if (flag) {
            bool set = false;
            p = svg_number::read_flag(p, set);
            values[i] = set ? 1 : 0;
        } else {
            p = svg_number::read(p, values[i]);
        }
        if (p == nullptr)
            return nullptr;
    }
    return p;
}

class PATH_READER {
public:
    explicit PATH_READER(std::vector<SVG_PATH> &paths) : builder_(paths) {}

    void apply(char command, const double *v)
    {
        const bool relative = command >= 'a' && command <= 'z';
        const SVG_POINT pen = builder_.pen();
        // Relative commands are offset by the pen. H and V keep the other coordinate of the pen
        // unchanged, without offset.
        const double ox = relative ? pen.x : 0, oy = relative ? pen.y : 0;
        // Stays the pen for commands without a control point; their kind is 0, so no later S or T
        // mirrors it.
        SVG_POINT control = pen;
        switch (command) {
        case 'M': case 'm':
            builder_.move_to({ox + v[0], oy + v[1]});
            break;
        case 'L': case 'l':
            builder_.line_to({ox + v[0], oy + v[1]});
            break;
        case 'H': case 'h':
            builder_.line_to({ox + v[0], pen.y});
            break;
        case 'V': case 'v':
            builder_.line_to({pen.x, oy + v[0]});
            break;
        case 'C': case 'c':
            control = {ox + v[2], oy + v[3]};
            builder_.cubic_to({ox + v[0], oy + v[1]}, control, {ox + v[4], oy + v[5]});
            break;
        case 'S': case 's':
            control = {ox + v[0], oy + v[1]};
            // A pen at (5,0) whose previous C or S had second control (4,0) starts with control
            // (6,0); after any other command the first control is the pen.
            builder_.cubic_to(reflected(pen, 'c'), control, {ox + v[2], oy + v[3]});
            break;
        case 'Q': case 'q':
            control = {ox + v[0], oy + v[1]};
            builder_.quad_to(control, {ox + v[2], oy + v[3]});
            break;
        case 'T': case 't':
            control = reflected(pen, 'q');
            builder_.quad_to(control, {ox + v[0], oy + v[1]});
            break;
        case 'A': case 'a':
            builder_.arc_to(v[0], v[1], v[2], v[3] != 0, v[4] != 0, {ox + v[5], oy + v[6]});
            break;
        default:
            // Only Z or z reaches here, since every other letter was rejected by argument_count.
            builder_.close();
            break;
        }
        last_control_ = control;
        last_kind_ = kind_of(command);
    }

private:
    static char kind_of(char command)
    {
        switch (command) {
        case 'C': case 'c': case 'S': case 's':
            return 'c';
        case 'Q': case 'q': case 'T': case 't':
            return 'q';
        default:
            return 0;
        }
    }

    // The mirror of the previous control point when the previous command was of the same
    // kind, else the pen.
    SVG_POINT reflected(SVG_POINT pen, char kind) const
    {
        if (last_kind_ != kind)
            return pen;
        return {2 * pen.x - last_control_.x, 2 * pen.y - last_control_.y};
    }

    PATH_BUILDER builder_;
    SVG_POINT last_control_;
    char last_kind_ = 0;
};

}  // namespace

bool SVG_PARSER::parse_path_data(const char *data, std::vector<SVG_PATH> &paths)
{
    if (data == nullptr)
        return false;
    PATH_READER reader(paths);
    const char *p = svg_number::skip_separators(data);
    char command = 0;
    double values[7] = {};
    // Empty or separator-only data leaves the loop at once and returns true with nothing appended.
    while (*p != 0) {
        if (!starts_number(*p)) {
            command = *p++;
            if (argument_count(command) < 0)
                return false;
        } else if (command == 0 || command == 'Z' || command == 'z') {
            return false;
        }
        // Z reads no numbers, so the loop still advances past it.
        p = read_arguments(p, command, values, argument_count(command));
        if (p == nullptr)
            return false;
        reader.apply(command, values);
        // Without a new letter the command repeats, so "L1 1 2 2" draws two lines; extra pairs
        // after a move become lines in the same relative or absolute sense.
        if (command == 'M')
            command = 'L';  // further coordinate pairs of a move are lines
        else if (command == 'm')
            command = 'l';
        p = svg_number::skip_separators(p);
    }
    return true;
}
