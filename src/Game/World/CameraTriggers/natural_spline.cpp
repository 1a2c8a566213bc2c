/*
 * Fits a C2 cubic through timed keys by solving for one tangent per key, then evaluates it segment
 * by segment. set_keys checks the times, solves positions and rotations separately into new
 * buffers and swaps them in at the end. The evaluators find the segment with segment_of and hand
 * it to the Hermite functions. Strictly increasing times are what the solvers and evaluators
 * divide by, and splines of fewer than two keys take a separate exit before any segment is
 * touched.
 */
#include "Game/World/CameraTriggers/natural_spline.h"

#include <cmath>

namespace {

// Solves the tridiagonal system sub[k] x[k-1] + diag[k] x[k] + super[k] x[k+1] = rhs[k], k = 0 .. n-1
// (sub[0] and super[n-1] unused), by forward elimination and back substitution. diag and rhs are
// overwritten; the result is left in rhs.
void solve_tridiagonal(const float* sub, float* diag, const float* super, float* rhs, size_t n) {
    // There is no pivoting. The callers' rows allow that: the diagonal is 2(h0 + h1), twice the
    // sum of the two off-diagonal entries, so no divisor reaches zero.
    for (size_t k = 1; k < n; ++k) {
        const float m = sub[k] / diag[k - 1];
        diag[k] -= m * super[k - 1];
        rhs[k] -= m * rhs[k - 1];
    }
    rhs[n - 1] /= diag[n - 1];
    // The test decrements, so the unsigned k runs from n - 2 down to 0 and the body is skipped for
    // n = 1.
    for (size_t k = n - 1; k-- > 0;)
        rhs[k] = (rhs[k] - super[k] * rhs[k + 1]) / diag[k];
}

// Scratch of the solvers, sized by the key count at each solve.
struct scratch_t {
    std::vector<float> sub, diag, super, rhs;
    void resize(size_t n) {
        sub.resize(n);
        diag.resize(n);
        super.resize(n);
        rhs.resize(n);
    }
};

// Natural end conditions: the second derivative is 0 at the first and the last key.
void solve_open(const float3* p, float3* tangent, const float* t, size_t n, scratch_t& s) {
    // Needs n >= 2, or the unsigned subtraction wraps; set_keys calls the solvers with two keys or
    // more.
    const size_t inner = n - 2;
    s.resize(n);
    for (int c = 0; c < 3; ++c) {
        // q[k] is the second-order coefficient of segment k; q[0] = q[n-1] = 0.
        std::vector<float>& q = s.rhs;
        // Two keys leave no unknowns: both q are 0 and both tangents become the plain slope.
        if (inner > 0) {
            for (size_t k = 1; k <= inner; ++k) {
                // Row k - 1 belongs to key k and makes the slopes of its two segments meet. For
                // values 0, 1, 0 at times 0, 1, 2 the row is 4 q[1] = -6, so q[1] = -1.5, and the
                // tangents come out as 1.5, 0, -1.5.
                const float h0 = t[k] - t[k - 1], h1 = t[k + 1] - t[k];
                s.sub[k - 1] = h0;
                s.diag[k - 1] = 2.0f * (h0 + h1);
                s.super[k - 1] = h1;
                s.rhs[k - 1] = 3.0f * ((p[k + 1][c] - p[k][c]) / h1 - (p[k][c] - p[k - 1][c]) / h0);
            }
            solve_tridiagonal(s.sub.data(), s.diag.data(), s.super.data(), s.rhs.data(), inner);
            // Moves each solution from its row to its key. q is the same vector as rhs, so the
            // loop runs downward; upward it would copy the first value over all the others.
            for (size_t k = inner; k > 0; --k)
                q[k] = q[k - 1];
        }
        q[0] = 0.0f;
        q[n - 1] = 0.0f;
        for (size_t k = 0; k + 1 < n; ++k) {
            const float h = t[k + 1] - t[k];
            tangent[k][c] = (p[k + 1][c] - p[k][c]) / h - (2.0f * q[k] + q[k + 1]) * h / 3.0f;
        }
        // The last key starts no segment, so its tangent is the derivative at the end of the
        // segment before it, with d as that segment's cubic coefficient.
        const float h = t[n - 1] - t[n - 2];
        const float d = (q[n - 1] - q[n - 2]) / (3.0f * h);
        tangent[n - 1][c] = tangent[n - 2][c] + 2.0f * q[n - 2] * h + 3.0f * d * h * h;
    }
}

// Given the first and the last tangent, the interior tangents of a C2 spline.
void solve_clamped(const float3* p, float3* tangent, const float* t, size_t n, const float3& first, const float3& last,
                   scratch_t& s) {
    tangent[0] = first;
    tangent[n - 1] = last;
    const size_t inner = n - 2;
    if (inner == 0)
        return;
    s.resize(n);
    for (int c = 0; c < 3; ++c) {
        for (size_t k = 1; k <= inner; ++k) {
            // The unknowns here are tangents, so each neighbour is weighted by the opposite
            // interval, the reverse of solve_open. Values 0, 1, 4 at times 0, 1, 2 with end
            // tangents 0 and 4 give 4x = 12 - 0 - 4, so the middle tangent is 2.
            const float h0 = t[k] - t[k - 1], h1 = t[k + 1] - t[k];
            const float s0 = (p[k][c] - p[k - 1][c]) / h0, s1 = (p[k + 1][c] - p[k][c]) / h1;
            s.sub[k - 1] = h1;
            s.diag[k - 1] = 2.0f * (h0 + h1);
            s.super[k - 1] = h0;
            s.rhs[k - 1] = 3.0f * (h1 * s0 + h0 * s1);
        }
        // The end tangents are known, so their terms move to the right-hand side. With one
        // interior key both lines change the same row.
        s.rhs[0] -= s.sub[0] * first[c];
        s.rhs[inner - 1] -= s.super[inner - 1] * last[c];
        solve_tridiagonal(s.sub.data(), s.diag.data(), s.super.data(), s.rhs.data(), inner);
        for (size_t k = 1; k <= inner; ++k)
            tangent[k][c] = s.rhs[k - 1];
    }
}

// Periodic across the seam: the seam tangent starts as the mean of the two end slopes and is refined
// three times from a 3-key spline over the seam (the key before the last, the first, the second), whose
// first key is shifted back by one loop.
void solve_closed(const float3* p, float3* tangent, const float* t, size_t n, scratch_t& s) {
    float3 seam = ((p[n - 1] - p[n - 2]) * 0.5f) / (t[n - 1] - t[n - 2]) + ((p[1] - p[0]) * 0.5f) / (t[1] - t[0]);
    // This is n - 2, the key before the last. For times 0, 1, 2, 3 it is key 2, and with a period
    // of 3 its seam time is -1, giving seam times -1, 0, 1.
    const size_t m = (2 * n - 2) % n;
    const float period = t[n - 1] - t[0];
    const float3 seam_keys[3] = {p[m], p[0], p[1]};
    const float seam_times[3] = {t[m] - period, t[0], t[1]};
    float3 seam_tangents[3];
    for (int i = 0; i < 3; ++i) {
        solve_clamped(p, tangent, t, n, seam, seam, s);
        solve_clamped(seam_keys, seam_tangents, seam_times, 3, tangent[m], tangent[1], s);
        seam = seam_tangents[1];
    }
    // The loop ends by changing seam, so one more full solve is needed to fit the interior to it
    // and to give both ends the same tangent.
    solve_clamped(p, tangent, t, n, seam, seam, s);
}

} // namespace

bool natural_spline_t::set_keys(uint32_t count, const float3* positions, const float3* rotations, const float* times,
                                bool closed) {
    if (count == 0)
        return false;
    for (uint32_t k = 0; k < count; ++k)
        if (!std::isfinite(times[k]) || (k > 0 && !(times[k] > times[k - 1])))
            return false;

    // Built apart, so the inputs may be this spline's own keys.
    std::vector<float3> channels(size_t(count) * 4);
    std::vector<float> key_times(times, times + count);
    float3* p = channels.data();
    float3* r = p + count;
    float3* pt = r + count;
    float3* rt = pt + count;
    for (uint32_t k = 0; k < count; ++k) {
        p[k] = positions[k];
        r[k] = rotations[k];
    }
    // A single key has no slope to solve; the evaluators return before reading its tangents.
    if (count >= 2) {
        scratch_t scratch;
        if (closed) {
            solve_closed(p, pt, key_times.data(), count, scratch);
            solve_closed(r, rt, key_times.data(), count, scratch);
        } else {
            solve_open(p, pt, key_times.data(), count, scratch);
            solve_open(r, rt, key_times.data(), count, scratch);
        }
    }
    // Both vectors must change together: count() comes from times_ and fixes where each block of
    // channels_ begins.
    channels_ = std::move(channels);
    times_ = std::move(key_times);
    closed_ = closed;
    return true;
}

uint32_t natural_spline_t::segment_of(float time) const {
    const int32_t last = int32_t(count()) - 2;
    if (last < 0)
        return 0;
    // Bisection that leaves mid on an end segment when the time lies outside the keys. With times
    // 0, 1, 2, 3 and time 5, mid goes 1, then 2, and lo passes hi, so 2 is returned.
    int32_t lo = 0, hi = last, mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        if (time < times_[size_t(mid)])
            hi = mid - 1;
        else if (time > times_[size_t(mid) + 1])
            lo = mid + 1;
        else
            break;
    }
    return uint32_t(mid);
}

float3 natural_spline_t::hermite(const float3* values, const float3* tangents, uint32_t i, float time) const {
    // The cubic is expanded in powers of u, the time since key i. u is not clamped, which is how
    // times outside the keys extrapolate. With h = 2, values 0 and 4 and tangents 0 and 4, c2 is 1
    // and c3 is 0, so u = 1 gives 1.
    const float h = times_[i + 1] - times_[i], u = time - times_[i];
    const float3 p0 = values[i], p1 = values[i + 1], m0 = tangents[i], m1 = tangents[i + 1];
    const float3 c2 = (p1 - p0) * (3.0f / (h * h)) - (m0 * 2.0f + m1) / h;
    const float3 c3 = (p0 - p1) * (2.0f / (h * h * h)) + (m0 + m1) / (h * h);
    return p0 + m0 * u + c2 * (u * u) + c3 * (u * u * u);
}

float3 natural_spline_t::hermite_derivative(const float3* values, const float3* tangents, uint32_t i, float time) const {
    const float h = times_[i + 1] - times_[i], u = time - times_[i];
    const float3 p0 = values[i], p1 = values[i + 1], m0 = tangents[i], m1 = tangents[i + 1];
    // These coefficients must stay the same as in hermite, or the tangent no longer belongs to the
    // curve.
    const float3 c2 = (p1 - p0) * (3.0f / (h * h)) - (m0 * 2.0f + m1) / h;
    const float3 c3 = (p0 - p1) * (2.0f / (h * h * h)) + (m0 + m1) / (h * h);
    return m0 + c2 * (2.0f * u) + c3 * (3.0f * u * u);
}

float3 natural_spline_t::evaluate_position(float time) const {
    if (count() < 2)
        return count() ? channels_[0] : float3();
    return hermite(positions().data(), position_tangents().data(), segment_of(time), time);
}

float3 natural_spline_t::evaluate_rotation(float time) const {
    // With one key each block of channels_ is one entry long, so index 1 is the rotation.
    if (count() < 2)
        return count() ? channels_[1] : float3();
    return hermite(rotations().data(), rotation_tangents().data(), segment_of(time), time);
}

float3 natural_spline_t::evaluate_position_tangent(float time) const {
    if (count() < 2)
        return float3();
    return hermite_derivative(positions().data(), position_tangents().data(), segment_of(time), time);
}

float natural_spline_t::time_at_distance_before(float time, float distance) const {
    if (!(distance >= 0.0f))
        return 0.0f;
    // Gives the time the walk below would end on if the curve never moved.
    if (count() < 2)
        return distance == 0.0f ? time : time - walk_step * float(max_walk_steps);
    const float3* p = positions().data();
    const float3* pt = position_tangents().data();
    const uint32_t last_segment = count() - 2;
    const float period = times_.back() - times_.front();
    uint32_t segment = segment_of(time);
    float3 from = hermite(p, pt, segment, time);
    float sum = 0.0f;
    for (uint32_t step = 0; step < max_walk_steps; ++step) {
        time -= walk_step;
        while (segment > 0 && time < times_[segment])
            --segment;
        // Passing the first key of a closed spline moves the time up by one period: with keys from
        // 0 to 3, -0.05 becomes 2.95. An open spline stays on segment 0 and extrapolates.
        if (segment == 0 && time < times_[0] && closed_) {
            segment = last_segment;
            time += period;
            while (segment > 0 && time < times_[segment])
                --segment;
        }
        const float3 to = hermite(p, pt, segment, time);
        // Path length is summed as straight chords between samples. The step that reaches the
        // distance is divided linearly: with u = 0.5, sum = 2 and distance = 1.75, the result is
        // 0.05 after the step's earlier end.
        const float u = length(to - from);
        if (u > 0.0f) {
            sum += u;
            if (distance <= sum)
                return time + (sum - distance) / u * walk_step;
        } else if (distance <= sum) {
            return time + walk_step; // reached exactly at the start of a step that does not move
        }
        from = to;
    }
    return time;
}
