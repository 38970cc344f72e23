package com.nuvaro.security.gost.tool;

import java.math.BigInteger;
import java.security.GeneralSecurityException;
import java.security.Signature;
import java.security.SignatureException;
import java.security.spec.ECFieldFp;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Finds the public key Q of a private key from two signatures it makes, so
 * that the tool never touches the private value. With the signature
 * equation s = r d + k e, Q = r^-1 (s G - e R), where R is a curve point
 * whose x is r (or r + q); each signature leaves two or four candidates,
 * and the key is the one both share. Only public values enter this
 * arithmetic, so its timing reveals nothing.
 *
 * <p>The signed data are 32 equal bytes, which read as the same number in
 * either byte order; the signature is s then r, 32 bytes each, big-endian.
 */
final class PublicRecovery {

    private PublicRecovery() {}

    static ECPoint recover(Signature signer, ECParameterSpec params) throws GeneralSecurityException {
        if (!(params.getCurve().getField() instanceof ECFieldFp)) {
            throw new SignatureException("the key is not on a prime-field curve");
        }
        Curve curve = new Curve(params);
        List<ECPoint> first = candidates(curve, signer, (byte) 0x01);
        List<ECPoint> second = candidates(curve, signer, (byte) 0x02);
        for (ECPoint q : first) {
            if (second.contains(q)) return q;
        }
        throw new SignatureException("the key's signatures do not determine a public key");
    }

    private static List<ECPoint> candidates(Curve curve, Signature signer, byte fill) throws GeneralSecurityException {
        byte[] digest = new byte[32];
        Arrays.fill(digest, fill);
        signer.update(digest);
        byte[] signature = signer.sign();
        if (signature.length != 64) throw new SignatureException("the signature is not 64 bytes");
        BigInteger s = new BigInteger(1, Arrays.copyOfRange(signature, 0, 32));
        BigInteger r = new BigInteger(1, Arrays.copyOfRange(signature, 32, 64));
        BigInteger e = new BigInteger(1, digest).mod(curve.q);
        if (e.signum() == 0) e = BigInteger.ONE;
        BigInteger rInverse = r.modInverse(curve.q);
        BigInteger eNegated = curve.q.subtract(e);
        ECPoint sG = curve.multiply(s, curve.g);
        List<ECPoint> found = new ArrayList<>();
        for (BigInteger x = r; x.compareTo(curve.p) < 0; x = x.add(curve.q)) {
            BigInteger y = curve.sqrt(x.pow(3).add(curve.a.multiply(x)).add(curve.b).mod(curve.p));
            if (y == null) continue;
            for (BigInteger yy : new BigInteger[] {y, curve.p.subtract(y).mod(curve.p)}) {
                ECPoint rPoint = new ECPoint(x, yy);
                ECPoint q = curve.multiply(rInverse, curve.add(sG, curve.multiply(eNegated, rPoint)));
                if (q != ECPoint.POINT_INFINITY) found.add(q);
            }
        }
        return found;
    }

    /** Affine arithmetic on y^2 = x^3 + a x + b over GF(p). */
    private static final class Curve {
        final BigInteger p;
        final BigInteger a;
        final BigInteger b;
        final BigInteger q;
        final ECPoint g;

        Curve(ECParameterSpec params) {
            p = ((ECFieldFp) params.getCurve().getField()).getP();
            a = params.getCurve().getA();
            b = params.getCurve().getB();
            q = params.getOrder();
            g = params.getGenerator();
        }

        ECPoint add(ECPoint u, ECPoint v) {
            if (u == ECPoint.POINT_INFINITY) return v;
            if (v == ECPoint.POINT_INFINITY) return u;
            BigInteger lambda;
            if (u.getAffineX().equals(v.getAffineX())) {
                if (u.getAffineY().add(v.getAffineY()).mod(p).signum() == 0) return ECPoint.POINT_INFINITY;
                BigInteger x = u.getAffineX();
                lambda = x.multiply(x).multiply(BigInteger.valueOf(3)).add(a)
                        .multiply(u.getAffineY().shiftLeft(1).modInverse(p)).mod(p);
            } else {
                lambda = v.getAffineY().subtract(u.getAffineY())
                        .multiply(v.getAffineX().subtract(u.getAffineX()).modInverse(p)).mod(p);
            }
            BigInteger x = lambda.multiply(lambda).subtract(u.getAffineX()).subtract(v.getAffineX()).mod(p);
            BigInteger y = lambda.multiply(u.getAffineX().subtract(x)).subtract(u.getAffineY()).mod(p);
            return new ECPoint(x, y);
        }

        ECPoint multiply(BigInteger k, ECPoint point) {
            ECPoint result = ECPoint.POINT_INFINITY;
            for (int i = k.bitLength() - 1; i >= 0; i--) {
                result = add(result, result);
                if (k.testBit(i)) result = add(result, point);
            }
            return result;
        }

        /** A square root of {@code n} modulo p (Tonelli-Shanks), or null when there is none. */
        BigInteger sqrt(BigInteger n) {
            if (n.signum() == 0) return BigInteger.ZERO;
            BigInteger half = p.subtract(BigInteger.ONE).shiftRight(1);
            if (!n.modPow(half, p).equals(BigInteger.ONE)) return null;
            if (p.testBit(1)) return n.modPow(p.add(BigInteger.ONE).shiftRight(2), p);
            BigInteger odd = p.subtract(BigInteger.ONE);
            int twos = odd.getLowestSetBit();
            odd = odd.shiftRight(twos);
            BigInteger z = BigInteger.TWO;
            while (z.modPow(half, p).equals(BigInteger.ONE)) z = z.add(BigInteger.ONE);
            BigInteger c = z.modPow(odd, p);
            BigInteger t = n.modPow(odd, p);
            BigInteger root = n.modPow(odd.add(BigInteger.ONE).shiftRight(1), p);
            int m = twos;
            while (!t.equals(BigInteger.ONE)) {
                int i = 0;
                for (BigInteger t2 = t; !t2.equals(BigInteger.ONE); t2 = t2.multiply(t2).mod(p)) i++;
                BigInteger step = c.modPow(BigInteger.ONE.shiftLeft(m - i - 1), p);
                root = root.multiply(step).mod(p);
                c = step.multiply(step).mod(p);
                t = t.multiply(c).mod(p);
                m = i;
            }
            return root;
        }
    }
}
