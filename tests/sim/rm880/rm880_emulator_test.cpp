// The RM-880 driver emulator: its vendor values and the threshold range up to 2432.
#include "sim/rm880/rm880_emulator.h"
#include "tests/sim/sim_test_util.h"

namespace {

class RM880Emulator : public SimTest {};

TEST_F(RM880Emulator, VendorValuesAndThresholds) {
    Build(R"({"adapters": [{"model": "RM-880", "driver_date": "2004-04-15",
              "firmware_version": "2.1.0.7", "regulatory_domain": 50}]})");
    const auto handle = Open();
    EXPECT_EQ(AsU32(Query(handle, rm880::OID_DRIVER_DATE, 4).bytes), 0x04152004u);
    EXPECT_EQ(AsU32(Query(handle, rm880::OID_FIRMWARE, 4).bytes), 0x02010007u);
    EXPECT_EQ(AsU32(Query(handle, rm880::OID_REGION, 4).bytes), 3u);  // domain 0x32
    EXPECT_EQ(Query(handle, rm880::OID_TX_BYTES, 8).bytes.size(), 8u);

    // 2432 is the highest fragmentation threshold accepted, and 2433 is rejected. The RTS
    // threshold accepts 2432 too.
    EXPECT_EQ(Set(handle, ndis::OID_802_11_FRAGMENTATION_THRESHOLD, U32(2432)).status,
              NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Set(handle, ndis::OID_802_11_FRAGMENTATION_THRESHOLD, U32(2433)).status,
              NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(Set(handle, ndis::OID_802_11_RTS_THRESHOLD, U32(2432)).status, NDIS_STATUS_SUCCESS);
    // Rate 108 is refused and 11 is accepted. The value read back afterwards is the 11 that was
    // set.
    EXPECT_EQ(Set(handle, rm880::OID_TX_RATE, U32(108)).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(Set(handle, rm880::OID_TX_RATE, U32(11)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(AsU32(Query(handle, rm880::OID_TX_RATE, 4).bytes), 11u);
}

}  // namespace
