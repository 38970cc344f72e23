package com.nuvaro.security.gost.demo;

import static com.nuvaro.security.gost.SultraC.*;

/** Curve parameters: load the GOST R 34.10-2001 example curve and read it back. */
final class CurveDemo {
    private CurveDemo() {}

    static byte[] hexBytes(String s) {
        byte[] out = new byte[s.length() / 2];
        for (int i = 0; i < out.length; i++) out[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        return out;
    }

    static void curveParameters() {
        byte[] p = hexBytes("8000000000000000000000000000000000000000000000000000000000000431");
        byte[] q = hexBytes("8000000000000000000000000000000150FE8A1892976154C59CFC193ACCF5B3");
        byte[] a = hexBytes("0000000000000000000000000000000000000000000000000000000000000007");
        byte[] b = hexBytes("5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E");
        byte[] x = hexBytes("0000000000000000000000000000000000000000000000000000000000000002");
        byte[] y = hexBytes("08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
        long params = sultra_GOST_R3410_Params();
        int status = sultra_GOST_R3410_params_set(params, p, q, a, b, x, y);
        System.out.println("curve set, status:      " + status);
        byte[] gotA = new byte[32];
        byte[] gotX = new byte[32];
        byte[] gotY = new byte[32];
        status = sultra_GOST_R3410_params_get(params, null, null, gotA, null, gotX, gotY);
        System.out.println("curve get, status:      " + status);
        System.out.println("curve a:                " + Demo.hex(gotA));
        System.out.println("base point x:           " + Demo.hex(gotX));
        System.out.println("base point y:           " + Demo.hex(gotY));
        System.out.println("set again (already):    " + sultra_GOST_R3410_params_set(params, p, q, a, b, x, y));
        System.out.println("curve clear, status:    " + sultra_GOST_R3410_params_clear(params));
        mem_free(params);
    }
}
