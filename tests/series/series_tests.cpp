// The time series without windows: the store's bound and decimation, the
// sampling rate, the band mean and the CSV text.
#include "series/series.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace valmo;

TEST(SeriesStore, TwentyFourHoursAtTenPerSecondStayWithinCapacity)
{
    // The default capacity is under test. 24 hours at ten samples a second make 864000 samples, so
    // the store has to thin out its points along the way. The vector's own capacity() is checked
    // besides its size, because a buffer that grew past the bound would use the memory even with
    // few points in it.
    SeriesStore store;
    const std::uint64_t samples = 24ull * 3600 * 10;
    for (std::uint64_t i = 0; i < samples; ++i)
        store.Add(static_cast<double>(i) * 0.1, static_cast<double>(i % 100));
    EXPECT_EQ(store.SampleCount(), samples);
    EXPECT_LE(store.Points().size(), store.Capacity());
    EXPECT_LE(store.Points().capacity(), store.Capacity());
    ASSERT_FALSE(store.Points().empty());
    // A point carries the mean time of its samples, and samples still waiting to fill a point are
    // not among the points yet. The last point may therefore lie up to about one point's span,
    // SamplesPerPoint times 0.1 s, before the newest sample.
    EXPECT_NEAR(store.Points().back().seconds, 24.0 * 3600.0 - 0.1, 0.1 * store.SamplesPerPoint());
    // Twice as long: still bounded, the whole run still covered.
    for (std::uint64_t i = samples; i < 2 * samples; ++i)
        store.Add(static_cast<double>(i) * 0.1, 1.0);
    EXPECT_LE(store.Points().size(), store.Capacity());
    EXPECT_LE(store.Points().capacity(), store.Capacity());
    EXPECT_NEAR(store.Points().front().seconds, 0.0, 0.1 * store.SamplesPerPoint());
    EXPECT_NEAR(store.Points().back().seconds, 48.0 * 3600.0, 0.1 * store.SamplesPerPoint());
}

TEST(SeriesStore, FullStoreMergesNeighboursIntoMeans)
{
    // Capacity 4 lets the merging be followed by hand, with the sample's index as its time in
    // seconds.
    SeriesStore store(4);
    const double values[] = {1.0, 3.0, NAN, 7.0, 10.0, 20.0, 5.0, 5.0};
    for (int i = 0; i < 4; ++i)
        store.Add(i, values[i]);
    // Full at four points: merged into two, each of two samples.
    ASSERT_EQ(store.Points().size(), 2u);
    EXPECT_EQ(store.SamplesPerPoint(), 2u);
    // The samples at 0 s and 1 s with values 1 and 3 give time 0.5 and value 2. In the next pair
    // the gap is left out of the value, but its time still counts, hence 2.5.
    EXPECT_DOUBLE_EQ(store.Points()[0].seconds, 0.5);
    EXPECT_DOUBLE_EQ(store.Points()[0].value, 2.0);
    EXPECT_DOUBLE_EQ(store.Points()[1].seconds, 2.5);
    EXPECT_DOUBLE_EQ(store.Points()[1].value, 7.0);  // a gap does not count
    store.Add(4, values[4]);
    EXPECT_EQ(store.Points().size(), 2u);  // half a point pending
    store.Add(5, values[5]);
    ASSERT_EQ(store.Points().size(), 3u);
    EXPECT_DOUBLE_EQ(store.Points()[2].seconds, 4.5);
    EXPECT_DOUBLE_EQ(store.Points()[2].value, 15.0);
    // These two gaps make a fourth point at 6.5 s without a value, which fills the store and
    // starts the second merge.
    store.Add(6, NAN);
    store.Add(7, NAN);
    // Full again: two points of four samples.
    ASSERT_EQ(store.Points().size(), 2u);
    EXPECT_EQ(store.SamplesPerPoint(), 4u);
    // This is the mean of the two point values 2 and 7. The three finite samples behind them, 1, 3
    // and 7, would give 3.67, so a merge does not weigh points by their finite samples.
    EXPECT_DOUBLE_EQ(store.Points()[0].value, 4.5);
    EXPECT_DOUBLE_EQ(store.Points()[1].value, 15.0);
    EXPECT_DOUBLE_EQ(store.Points()[1].seconds, 5.5);
}

TEST(SeriesRecorder, TakesAtMostTenSamplesASecondFromTheStart)
{
    SeriesRecorder r;
    EXPECT_FALSE(r.Offer(1000, 1.0));  // not started
    r.Start(5000);
    EXPECT_TRUE(r.Offer(5000, 1.0));
    // 99 ms after the last accepted sample is too early, and 100 ms is just enough.
    EXPECT_FALSE(r.Offer(5099, 2.0));
    EXPECT_TRUE(r.Offer(5100, 3.0));
    EXPECT_TRUE(r.Offer(5350, 4.0));
    r.Stop();
    // The 100 ms have long passed here, so it is the stop that refuses the sample. What was
    // recorded stays readable.
    EXPECT_FALSE(r.Offer(6000, 5.0));
    ASSERT_EQ(r.Store().Points().size(), 3u);
    EXPECT_DOUBLE_EQ(r.Store().Points()[1].seconds, 0.1);
    EXPECT_DOUBLE_EQ(r.Store().Points()[2].seconds, 0.35);
    EXPECT_DOUBLE_EQ(r.Store().Points()[2].value, 4.0);
    r.Start(9000);  // a new series
    EXPECT_TRUE(r.Store().Points().empty());
    EXPECT_TRUE(r.Offer(9000, 6.0));
    EXPECT_DOUBLE_EQ(r.Store().Points()[0].seconds, 0.0);
}

TEST(BandColumns, ColumnsWithinHalfTheWidthOrTheNearest)
{
    const auto nm = [](int k) { return 400.0 + 2.0 * k; };  // 2 nm per column
    struct Case {
        double centre, width;
        std::vector<int> columns;
    };
    // Both edges belong to the band: 420 nm with width 8 covers 416 to 424 nm, columns 8 to 12.
    // With width 0 no column lies at 421.2 nm, and 422 nm (column 11) is nearer than 420 nm.
    const Case cases[] = {
        {420.0, 8.0, {8, 9, 10, 11, 12}},
        {421.0, 4.0, {10, 11}},
        {421.2, 0.0, {11}},   // nearest column
        {300.0, 10.0, {0}},  // below the scale: its first column
        {900.0, 10.0, {49}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BandColumns(nm, 50, c.centre, c.width), c.columns) << c.centre << " " << c.width;
    EXPECT_TRUE(BandColumns(nm, 0, 420.0, 8.0).empty());
}

TEST(BandMean, MeanOverTheBandWithoutGaps)
{
    xdata live(6);
    for (int k = 0; k < 6; ++k)
        live[static_cast<std::size_t>(k)][Mean] = 10.0 * k;
    const ColumnValue intensity = IntensityValue();
    const auto value = [&](int k) { return intensity(live, k); };
    EXPECT_DOUBLE_EQ(BandMean({1, 2, 3}, value), 20.0);
    const auto gappy = [&](int k) { return k == 3 ? NAN : value(k); };
    EXPECT_DOUBLE_EQ(BandMean({1, 2, 3}, gappy), 15.0);
    // A band made up of gaps, or of no columns, is itself a gap and not 0, which would look like a
    // measured value.
    EXPECT_TRUE(std::isnan(BandMean({3}, gappy)));
    EXPECT_TRUE(std::isnan(BandMean({}, value)));
}

TEST(SeriesCsv, SecondsAndValuesWithEmptyGaps)
{
    // Seconds have three decimals and values five. A gap keeps its row and time with nothing after
    // the comma, and a tiny negative value keeps its minus when it rounds to zero.
    EXPECT_EQ(SeriesCsv({{0.0, 12.5}, {0.1, NAN}, {3600.25, -0.000004}}),
              QByteArray("seconds,value\n0.000,12.50000\n0.100,\n3600.250,-0.00000\n"));
}

TEST(SeriesBounds, SpanOfTheFiniteValues)
{
    const SeriesBounds b = BoundsOf({{2.0, 10.0}, {3.0, NAN}, {4.0, 30.0}});
    EXPECT_DOUBLE_EQ(b.t0, 2.0);
    EXPECT_DOUBLE_EQ(b.t1, 4.0);
    // The values span 10 to 30, and the range leaves a margin of 1 on either side.
    EXPECT_DOUBLE_EQ(b.v0, 9.0);
    EXPECT_DOUBLE_EQ(b.v1, 31.0);
    const SeriesBounds flat = BoundsOf({{0.0, 5.0}});
    // One point has no extent in time or value. The range is widened to 1 s and to 5 ± 1, so
    // neither span is zero.
    EXPECT_DOUBLE_EQ(flat.t1, 1.0);
    EXPECT_DOUBLE_EQ(flat.v0, 4.0);
    EXPECT_DOUBLE_EQ(flat.v1, 6.0);
}
